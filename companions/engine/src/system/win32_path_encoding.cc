#include <windows.h>

#include <optional>

#include "base/ascii.h"
#include "base/wide_text.h"
#include "system/path_encoding.h"
#include "system/win32_wide.h"

namespace qor {
namespace {

// Korean (Unified Hangul Code), the library's ANSI code page.
constexpr UINT kCodePage949 = 949;

using wendrel::base::IsAscii;
using wendrel::base::WideFromCodePage;

}  // namespace

std::string AnsiPathToFileSystem(std::string_view path) {
  std::optional<std::wstring> wide;
  if (IsAscii(path) || !(wide = WideFromCodePage(path, kCodePage949, true))) {
    return std::string(path);
  }
  return sys::Utf8FromWide(*wide);
}

std::string Utf8TextToAnsi(std::string_view text) {
  std::optional<std::wstring> found;
  if (IsAscii(text) || !(found = WideFromCodePage(text, CP_UTF8, true))) {
    return std::string(text);
  }
  const std::wstring& wide = *found;
  // Characters CP949 lacks become the code page's default character, "?".
  const int n =
      WideCharToMultiByte(kCodePage949, 0, wide.data(),
                          static_cast<int>(wide.size()), nullptr, 0, nullptr,
                          nullptr);
  if (n <= 0) {
    return std::string(text);
  }
  // The length was passed explicitly, so n counts no terminator: two Hangul syllables, six bytes
  // in UTF-8, give n = 4.
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(kCodePage949, 0, wide.data(),
                      static_cast<int>(wide.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

}  // namespace qor
