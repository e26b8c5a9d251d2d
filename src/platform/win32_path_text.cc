// Korean Windows applications hand their paths over in CP949 (code page 949
// by number, as the other conversions of this backend), or in UTF-8 once
// they chose it; the file calls of this backend take UTF-8.
#include <windows.h>

#include <climits>

#include "base/ascii.h"
#include "platform/codepage.h"
#include "platform/path_text.h"
#include "platform/win32_wide.h"

namespace wendrel::platform {
namespace {

constexpr UINT kAnsiCodePage = 949;

// CP949 to UTF-8 with no replacement: a byte sequence without a character
// in 949 fails the call.
bool AnsiPathToUtf8(std::string_view ansi, std::string* out) {
  if (ansi.size() > INT_MAX) {
    return false;
  }
  const int length = static_cast<int>(ansi.size());
  const int wideLength = MultiByteToWideChar(
      kAnsiCodePage, MB_ERR_INVALID_CHARS, ansi.data(), length, nullptr, 0);
  if (wideLength <= 0) {
    return false;
  }
  std::wstring wide(static_cast<size_t>(wideLength), L'\0');
  if (MultiByteToWideChar(kAnsiCodePage, MB_ERR_INVALID_CHARS, ansi.data(),
                          length, wide.data(), wideLength) != wideLength) {
    return false;
  }
  return WideToUtf8(wide, out);
}

}  // namespace

bool PathFromCaller(std::string_view bytes, bool ansi, std::string* out) {
  out->clear();
  if (base::IsAscii(bytes)) {
    out->assign(bytes);
    return true;
  }
  if (ansi) {
    return AnsiPathToUtf8(bytes, out);
  }
  std::wstring checked;
  if (!Utf8ToWide(bytes, &checked)) {
    return false;
  }
  out->assign(bytes);
  return true;
}

std::string PathForCaller(std::string_view path, bool ansi) {
  std::string converted;
  if (!ansi || base::IsAscii(path) || !Utf8ToAnsi(path, &converted)) {
    return std::string(path);
  }
  return converted;
}

}  // namespace wendrel::platform
