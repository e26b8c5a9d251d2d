#include <windows.h>

#include <algorithm>

#include "path_encoding.h"
#include "win32_wide.h"

namespace qor {
namespace {

// Korean (Unified Hangul Code), the library's ANSI code page.
constexpr UINT kCodePage949 = 949;

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80;
  });
}

// Strict conversion to UTF-16: nothing when a sequence is invalid.
bool Widen(std::string_view text, UINT codePage, std::wstring& out) {
  const int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(),
                                    static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) {
    return false;
  }
  out.assign(static_cast<std::size_t>(n), L'\0');
  return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(),
                             static_cast<int>(text.size()), out.data(),
                             n) == n;
}

}  // namespace

std::string AnsiPathToFileSystem(std::string_view path) {
  std::wstring wide;
  if (IsAscii(path) || !Widen(path, kCodePage949, wide)) {
    return std::string(path);
  }
  return sys::Utf8(wide);
}

std::string Utf8TextToAnsi(std::string_view text) {
  std::wstring wide;
  if (IsAscii(text) || !Widen(text, CP_UTF8, wide)) {
    return std::string(text);
  }
  // Characters CP949 lacks become the code page's default character, "?".
  const int n =
      WideCharToMultiByte(kCodePage949, 0, wide.data(),
                          static_cast<int>(wide.size()), nullptr, 0, nullptr,
                          nullptr);
  if (n <= 0) {
    return std::string(text);
  }
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(kCodePage949, 0, wide.data(),
                      static_cast<int>(wide.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

}  // namespace qor
