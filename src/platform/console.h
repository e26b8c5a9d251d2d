// The process's standard output, where diagnostic lines go.
#ifndef WENDREL_PLATFORM_CONSOLE_H_
#define WENDREL_PLATFORM_CONSOLE_H_

#include <string_view>

namespace wendrel::platform {

// Writes the bytes to file descriptor 1 as they are, retrying short writes.
// Whether anybody reads them does not matter.
void WriteStandardOutput(std::string_view bytes) noexcept;
// The wide standard output, for UTF-8 text: on Linux the same bytes on
// file descriptor 1; on Windows UTF-16 on a console, else the UTF-8 bytes.
void WriteWideStandardOutput(std::string_view utf8) noexcept;

}  // namespace wendrel::platform

#endif  // WENDREL_PLATFORM_CONSOLE_H_
