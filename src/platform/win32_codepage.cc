// Both conversions go through UTF-16 with the system calls and flags 0, so
// the replacements are the system's own: a byte sequence that is not valid
// in the source becomes that code page's default character, and a
// character the target cannot hold becomes the target's best fit or "?".
// The ANSI side is code page 949 by number, not the process's ANSI code
// page, so that the Engine sees the same bytes on a system set up for
// another language.
#include <windows.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "base/ascii.h"
#include "platform/codepage.h"

namespace wendrel::platform {
namespace {

constexpr UINT kAnsiCodePage = 949;

using base::IsAscii;

bool Convert(std::string_view in, UINT from, UINT to, std::string* out) {
  out->clear();
  if (in.size() > INT_MAX) {
    return false;
  }
  int length = static_cast<int>(in.size());
  int wideLength = MultiByteToWideChar(from, 0, in.data(), length, nullptr, 0);
  if (wideLength <= 0) {
    return false;
  }
  std::wstring wide(static_cast<size_t>(wideLength), L'\0');
  if (MultiByteToWideChar(from, 0, in.data(), length, wide.data(),
                          wideLength) != wideLength) {
    return false;
  }
  int outLength = WideCharToMultiByte(to, 0, wide.data(), wideLength, nullptr,
                                      0, nullptr, nullptr);
  if (outLength <= 0) {
    return false;
  }
  out->resize(static_cast<size_t>(outLength));
  if (WideCharToMultiByte(to, 0, wide.data(), wideLength, out->data(),
                          outLength, nullptr, nullptr) != outLength) {
    out->clear();
    return false;
  }
  return true;
}

// UTF-8 to code page 949 with no replacement at all: invalid UTF-8 fails
// the first call, and a character without a form of its own in 949 (a
// best-fit look-alike or the default character) is reported by the second.
bool ConvertExactly(std::string_view in, std::string* out) {
  out->clear();
  if (in.size() > INT_MAX) {
    return false;
  }
  int length = static_cast<int>(in.size());
  int wideLength = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, in.data(),
                                       length, nullptr, 0);
  if (wideLength <= 0) {
    return false;
  }
  std::wstring wide(static_cast<size_t>(wideLength), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, in.data(), length,
                          wide.data(), wideLength) != wideLength) {
    return false;
  }
  BOOL usedDefault = FALSE;
  int outLength =
      WideCharToMultiByte(kAnsiCodePage, WC_NO_BEST_FIT_CHARS, wide.data(),
                          wideLength, nullptr, 0, nullptr, &usedDefault);
  if (outLength <= 0 || usedDefault) {
    return false;
  }
  out->resize(static_cast<size_t>(outLength));
  if (WideCharToMultiByte(kAnsiCodePage, WC_NO_BEST_FIT_CHARS, wide.data(),
                          wideLength, out->data(), outLength, nullptr,
                          &usedDefault) != outLength ||
      usedDefault) {
    out->clear();
    return false;
  }
  return true;
}

bool ConvertText(std::string_view in, UINT from, UINT to, std::string* out) {
  // Empty text is no failure, though the system calls refuse a length of 0.
  if (IsAscii(in)) {
    out->assign(in);
    return true;
  }
  return Convert(in, from, to, out);
}

}  // namespace

bool AnsiToUtf8(std::string_view ansi, std::string* out) {
  return ConvertText(ansi, kAnsiCodePage, CP_UTF8, out);
}

bool Utf8ToAnsi(std::string_view utf8, std::string* out) {
  return ConvertText(utf8, CP_UTF8, kAnsiCodePage, out);
}

bool Utf8ToAnsiExact(std::string_view utf8, std::string* out) {
  if (IsAscii(utf8)) {
    out->assign(utf8);
    return true;
  }
  return ConvertExactly(utf8, out);
}

}  // namespace wendrel::platform
