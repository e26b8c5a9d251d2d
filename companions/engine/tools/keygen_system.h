// The system side of npki-keygen's files and password prompt
// (posix_keygen_system.cc, win32_keygen_system.cc).
#ifndef QOR_ENGINE_TOOLS_KEYGEN_SYSTEM_H_
#define QOR_ENGINE_TOOLS_KEYGEN_SYSTEM_H_

#include <string>

#include "core/bytes.h"

namespace qor::keygen {

// The first line of standard input without its line end; echo is off while
// it is typed on a terminal, after `prompt` on standard error. `typed` tells
// whether a person typed it (standard input is a terminal).
SecureBytes ReadStandardInputLine(const char* prompt, bool& typed);

// The reason of the last failed system call, in English.
std::string LastSystemError();

}  // namespace qor::keygen

#endif  // QOR_ENGINE_TOOLS_KEYGEN_SYSTEM_H_
