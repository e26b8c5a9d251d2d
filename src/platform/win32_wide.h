// UTF-8 and UTF-16 for the wide Win32 calls: every path and text the
// library holds is UTF-8, every file-system call of this backend is wide.
#ifndef WENDREL_PLATFORM_WIN32_WIDE_H_
#define WENDREL_PLATFORM_WIN32_WIDE_H_

#include <string>
#include <string_view>

namespace wendrel::platform {

// Both refuse text that is not valid in its encoding (false, *out empty)
// instead of replacing it: a replaced character in a path names another
// file.
bool Utf8ToWide(std::string_view utf8, std::wstring* out);
bool WideToUtf8(std::wstring_view wide, std::string* out);

}  // namespace wendrel::platform

#endif  // WENDREL_PLATFORM_WIN32_WIDE_H_
