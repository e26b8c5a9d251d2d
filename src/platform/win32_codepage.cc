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

#include "platform/codepage.h"

namespace wendrel::platform {
namespace {

constexpr UINT kAnsiCodePage = 949;

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0x80) != 0) {
      return false;
    }
  }
  return true;
}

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

}  // namespace wendrel::platform
