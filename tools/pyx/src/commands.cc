#include "command.h"

namespace pyx {

std::span<const Command* const> AllCommands() {
  static const Command* const kAll[] = {
      &kListCommand,     &kLoadCommand,     &kInfoCommand,       &kSignCommand,
      &kVerifyCommand,   &kPkcs7SignCommand,  &kPkcs7VerifyCommand,
      &kSignFileCommand, &kVerifyFileCommand, &kEncryptCommand,
      &kDecryptCommand,  &kValidateCommand,   &kTimestampCommand,
      &kPolicyCommand,   &kTsaCommand,
#ifndef _WIN32
      // The demo's helpers (the test TSA server, openssl) are Linux
      // programs; the Windows build has no demo yet.
      &kDemoCommand,
#endif
  };
  return kAll;
}

}  // namespace pyx
