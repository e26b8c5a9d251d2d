/*
 * Converts in two passes: the first call measures, the second fills a string of exactly that size.
 * The output is cleared on entry, so the input must not be a view of it.
 */
#include "platform/win32_wide.h"

#include <windows.h>

#include <climits>

namespace wendrel::platform {

bool Utf8ToWide(std::string_view utf8, std::wstring* out) {
  out->clear();
  // The Win32 call fails on a zero length, so empty text has to succeed here.
  if (utf8.empty()) {
    return true;
  }
  if (utf8.size() > INT_MAX) {
    return false;
  }
  int length = static_cast<int>(utf8.size());
  int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                   length, nullptr, 0);
  if (needed <= 0) {
    return false;
  }
  out->resize(static_cast<size_t>(needed));
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length,
                          out->data(), needed) != needed) {
    out->clear();
    return false;
  }
  return true;
}

bool WideToUtf8(std::wstring_view wide, std::string* out) {
  out->clear();
  if (wide.empty()) {
    return true;
  }
  // One UTF-16 unit gives at most three UTF-8 bytes (U+AC00 gives three, a surrogate pair four for
  // two units), so the byte count fits in int.
  if (wide.size() > INT_MAX / 3) {
    return false;
  }
  int length = static_cast<int>(wide.size());
  int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(),
                                   length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) {
    return false;
  }
  out->resize(static_cast<size_t>(needed));
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length,
                          out->data(), needed, nullptr,
                          nullptr) != needed) {
    out->clear();
    return false;
  }
  return true;
}

}  // namespace wendrel::platform
