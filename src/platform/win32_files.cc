/*
 * Answers path questions and makes or deletes single entries, converting the UTF-8 path to UTF-16
 * first; an empty or malformed path fails before the file system is touched.
 */
#include <windows.h>
// windows.h names DeleteFileW DeleteFile.
#undef DeleteFile

#include "platform/files.h"
#include "platform/win32_wide.h"

namespace wendrel::platform {

PathKind QueryPath(const std::string& path) {
  std::wstring wide;
  if (path.empty() || !Utf8ToWide(path, &wide)) {
    return PathKind::kMissing;
  }
  DWORD attributes = GetFileAttributesW(wide.c_str());
  // Any failure counts as missing, so an entry whose attributes cannot be read also gives
  // kMissing.
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return PathKind::kMissing;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::kFolder
                                                      : PathKind::kFile;
}

bool DeleteFile(const std::string& path) {
  std::wstring wide;
  return !path.empty() && Utf8ToWide(path, &wide) &&
         DeleteFileW(wide.c_str()) != 0;
}

bool CreateFolder(const std::string& path) {
  std::wstring wide;
  return !path.empty() && Utf8ToWide(path, &wide) &&
         CreateDirectoryW(wide.c_str(), nullptr) != 0;
}

}  // namespace wendrel::platform
