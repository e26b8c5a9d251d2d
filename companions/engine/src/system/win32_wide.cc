#include "system/win32_wide.h"

#include <windows.h>

#include <optional>
#include <utility>

namespace qor::sys {
std::wstring WidePath(std::string_view utf8) {
  if (std::optional<std::wstring> wide = wendrel::base::WideFromUtf8(utf8)) {
    return *std::move(wide);
  }
  return wendrel::base::WideFromCodePage(utf8, CP_ACP, false)
      .value_or(std::wstring());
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
