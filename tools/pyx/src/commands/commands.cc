/*
 * Gathers the subcommand definitions into one table of pointers.
 */
#include "commands/command.h"

namespace pyx {

std::span<const Command* const> AllCommands() {
  // Static because the returned span only points at the array, which must outlive the call.
  static const Command* const kAll[] = {
      &kListCommand,     &kLoadCommand,     &kInfoCommand,       &kSignCommand,
      &kVerifyCommand,   &kPkcs7SignCommand,  &kPkcs7VerifyCommand,
      &kSignFileCommand, &kVerifyFileCommand, &kEncryptCommand,
      &kDecryptCommand,  &kValidateCommand,   &kTimestampCommand,
      &kPolicyCommand,   &kTsaCommand,        &kDemoCommand,
  };
  return kAll;
}

}  // namespace pyx
