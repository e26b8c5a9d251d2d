#include "win32_wide.h"

#include <windows.h>

namespace qor::sys {
namespace {

std::wstring Widen(std::string_view text, UINT codePage, DWORD flags) {
  if (text.empty()) {
    return {};
  }
  const int n = MultiByteToWideChar(codePage, flags, text.data(),
                                    static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) {
    return {};
  }
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(codePage, flags, text.data(),
                      static_cast<int>(text.size()), out.data(), n);
  return out;
}

}  // namespace

std::wstring WidePath(std::string_view utf8) {
  std::wstring wide = Widen(utf8, CP_UTF8, MB_ERR_INVALID_CHARS);
  if (wide.empty() && !utf8.empty()) {
    wide = Widen(utf8, CP_ACP, 0);
  }
  return wide;
}

std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) {
    return {};
  }
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(),
                                    static_cast<int>(wide.size()), nullptr, 0,
                                    nullptr, nullptr);
  if (n <= 0) {
    return {};
  }
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                      out.data(), n, nullptr, nullptr);
  return out;
}

std::string ErrorText(unsigned long error) {
  // The same words as the POSIX build for the usual cases, so that
  // messages read alike on both; the number for the rest.
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return "Permission denied";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "File exists";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    default:
      return "Windows error " + std::to_string(error);
  }
}

}  // namespace qor::sys
