// UTF-8 and UTF-16 for the wide Win32 calls: every path and text the
// library holds is UTF-8, every file-system call of this backend is wide.
#ifndef WENDREL_PLATFORM_WIN32_WIDE_H_
#define WENDREL_PLATFORM_WIN32_WIDE_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/wide_text.h"

namespace wendrel::platform {

// Both refuse text that is not valid in its encoding (false, *out empty)
// instead of replacing it: a replaced character in a path names another
// file.
inline bool Utf8ToWide(std::string_view utf8, std::wstring* out) {
  std::optional<std::wstring> wide = base::WideFromUtf8(utf8);
  *out = wide ? std::move(*wide) : std::wstring();
  return wide.has_value();
}

inline bool WideToUtf8(std::wstring_view wide, std::string* out) {
  std::optional<std::string> utf8 = base::StrictUtf8FromWide(wide);
  *out = utf8 ? std::move(*utf8) : std::string();
  return utf8.has_value();
}

}  // namespace wendrel::platform

#endif  // WENDREL_PLATFORM_WIN32_WIDE_H_
