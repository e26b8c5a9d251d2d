// Passwords come from a file, a descriptor, or the terminal without echo;
// never from the command line.
#ifndef PYX_PASSWORD_H_
#define PYX_PASSWORD_H_

#include <string>
#include <string_view>

#include "base/wipe.h"
#include "cli/args.h"

namespace pyx {

inline constexpr OptionDef kPasswordFileOption{
    "password-file", "FILE",
    "read the password from the first line of FILE (\"-\": standard input)"};
inline constexpr OptionDef kPasswordFdOption{
    "password-fd", "N", "read the password from descriptor N"};

// The password of --password-file, --password-fd, or else asked on the
// terminal with `prompt`. Only the first line counts; its line end is
// dropped. A local Failure when none can be had.
wendrel::base::SecretText ReadPassword(const Args& args,
                                       std::string_view prompt);

// Asks on the terminal (/dev/tty, or the console on Windows) without echo;
// false when there is none.
bool AskTerminalPassword(std::string_view prompt,
                         wendrel::base::SecretText& out);

// Reads up to the first line end (or the end) of `fd` into `out`, the line
// end dropped; a local Failure naming `what` when it cannot.
bool ReadPasswordLine(int fd, wendrel::base::SecretText& out,
                      const std::string& what);

}  // namespace pyx

#endif  // PYX_PASSWORD_H_
