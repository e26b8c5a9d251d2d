// One pyx subcommand: its help and its option groups.
#ifndef PYX_COMMAND_H_
#define PYX_COMMAND_H_

#include <array>
#include <span>
#include <string_view>

#include "cli/args.h"
#include "cli/output.h"

namespace pyx {

struct Command {
  std::string_view name;
  std::string_view summary;      // one line for the command list
  std::string_view usage;        // "pyx sign [OPTIONS]"
  std::string_view description;  // what it does, before the options
  std::array<std::span<const OptionDef>, 3> options;
  // Runs the command; throws a Failure when it cannot succeed.
  void (*run)(const Args& args, Output& out);
  // False: pyx opens the library (Initialize, UTF-8) around `run`. True: the
  // command prepares its environment first and opens the library itself.
  bool opensLibrary = false;
  // How many words (not options) it takes, such as the "save" of "pyx
  // policy save"; any further word is refused.
  std::size_t words = 0;
};

// Every subcommand, in the order `pyx --help` lists them.
std::span<const Command* const> AllCommands();

extern const Command kListCommand;
extern const Command kLoadCommand;
extern const Command kInfoCommand;
extern const Command kSignCommand;
extern const Command kVerifyCommand;
extern const Command kPkcs7SignCommand;
extern const Command kPkcs7VerifyCommand;
extern const Command kSignFileCommand;
extern const Command kVerifyFileCommand;
extern const Command kEncryptCommand;
extern const Command kDecryptCommand;
extern const Command kValidateCommand;
extern const Command kTimestampCommand;
extern const Command kPolicyCommand;
extern const Command kTsaCommand;
extern const Command kDemoCommand;

}  // namespace pyx

#endif  // PYX_COMMAND_H_
