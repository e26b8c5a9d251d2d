/*
 * Converts text between UTF-16 and a code page, mostly UTF-8, with the system's two conversion
 * calls. The functions that build a string call twice, first without a buffer to learn the length,
 * then to fill one of that size; Utf8FromWideInto writes once into the caller's memory. An
 * optional result keeps empty text apart from failure, while Utf8FromWide and Utf8FromWideInto
 * give an empty result for both.
 */
#include <windows.h>

#include <climits>

#include "base/wide_text.h"

namespace wendrel::base {

std::optional<std::wstring> WideFromCodePage(std::string_view text,
                                             unsigned codePage, bool strict) {
  // The system call fails on a length of 0, so empty text is answered before it.
  if (text.empty()) {
    return std::wstring();
  }
  if (text.size() > INT_MAX) {
    return std::nullopt;  // more than the system's calls take
  }
  const DWORD flags = strict ? MB_ERR_INVALID_CHARS : 0;
  const int length = static_cast<int>(text.size());
  const int n =
      MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
  if (n <= 0) {
    return std::nullopt;
  }
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  if (MultiByteToWideChar(codePage, flags, text.data(), length, wide.data(),
                          n) != n) {
    return std::nullopt;
  }
  return wide;
}

std::optional<std::wstring> WideFromUtf8(std::string_view utf8) {
  return WideFromCodePage(utf8, CP_UTF8, true);
}

std::string Utf8FromWide(std::wstring_view wide) {
  if (wide.empty() || wide.size() > INT_MAX) {
    return {};
  }
  const int length = static_cast<int>(wide.size());
  // Without flags an unpaired surrogate becomes U+FFFD; StrictUtf8FromWide refuses it instead.
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr,
                                    0, nullptr, nullptr);
  if (n <= 0) {
    return {};
  }
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, out.data(), n, nullptr,
                      nullptr);
  return out;
}

std::optional<std::string> StrictUtf8FromWide(std::wstring_view wide) {
  if (wide.empty()) {
    return std::string();
  }
  // A UTF-16 unit needs at most 3 bytes of UTF-8, as a surrogate pair takes 4 for its two units.
  if (wide.size() > INT_MAX / 3) {
    return std::nullopt;  // its UTF-8 might not fit the calls' int
  }
  const int length = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(),
                                    length, nullptr, 0, nullptr, nullptr);
  if (n <= 0) {
    return std::nullopt;
  }
  std::string out(static_cast<std::size_t>(n), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length,
                          out.data(), n, nullptr, nullptr) != n) {
    return std::nullopt;
  }
  return out;
}

std::size_t Utf8FromWideInto(std::wstring_view wide, char* out,
                             std::size_t capacity) {
  if (wide.empty() || wide.size() > INT_MAX || capacity == 0) {
    return 0;
  }
  // Capping keeps the cast from giving a negative room, or 0, which would ask for the length and
  // write nothing.
  const int room = capacity > INT_MAX ? INT_MAX : static_cast<int>(capacity);
  // The call fails when the text does not fit; what it wrote by then is in
  // the caller's buffer, for the caller to wipe.
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(),
                                    static_cast<int>(wide.size()), out, room,
                                    nullptr, nullptr);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::optional<std::string> ExactCodePageFromWide(std::wstring_view wide,
                                                 unsigned codePage) {
  if (wide.empty()) {
    return std::string();
  }
  if (wide.size() > INT_MAX / 4) {
    return std::nullopt;  // its bytes might not fit the calls' int
  }
  const int length = static_cast<int>(wide.size());
  BOOL lossy = FALSE;
  // The flag turns a look-alike substitute into the default character, and lossy reports that one,
  // so a character the code page lacks gives nullopt. UTF-8 does not work as codePage here: the
  // system refuses this flag and a lossy pointer for it.
  const int n = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(),
                                    length, nullptr, 0, nullptr, &lossy);
  if (n <= 0 || lossy) {
    return std::nullopt;
  }
  std::string out(static_cast<std::size_t>(n), '\0');
  if (WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), length,
                          out.data(), n, nullptr, &lossy) != n ||
      lossy) {
    return std::nullopt;
  }
  return out;
}

}  // namespace wendrel::base
