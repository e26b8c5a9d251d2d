// The special folders come from the shell by their folder numbers. The
// folder is never created here; a missing one shows when a file in it
// cannot be written.
#include <windows.h>
#include <shlobj.h>

#include "platform/folders.h"
#include "platform/win32_wide.h"

namespace wendrel::platform {

bool SpecialFolder(int number, std::string* out) {
  if (number != kFolderProfile && number != kFolderProgramFiles &&
      number != kFolderProgramFilesX86) {
    return false;
  }
  wchar_t buffer[MAX_PATH + 1] = {};
  if (!SHGetSpecialFolderPathW(nullptr, buffer, number, FALSE)) {
    return false;
  }
  std::wstring folder(buffer);
  // Callers add their own separator.
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) {
    folder.pop_back();
  }
  std::string text;
  if (folder.empty() || !WideToUtf8(folder, &text)) {
    return false;
  }
  *out = std::move(text);
  return true;
}

}  // namespace wendrel::platform
