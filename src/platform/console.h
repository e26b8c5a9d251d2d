// The process's standard output, where diagnostic lines go.
#ifndef WENDREL_PLATFORM_CONSOLE_H_
#define WENDREL_PLATFORM_CONSOLE_H_

#include <string_view>

namespace wendrel::platform {

// Writes the bytes to file descriptor 1 as they are, retrying short writes.
// Whether anybody reads them does not matter.
void WriteStandardOutput(std::string_view bytes) noexcept;

}  // namespace wendrel::platform

#endif  // WENDREL_PLATFORM_CONSOLE_H_
