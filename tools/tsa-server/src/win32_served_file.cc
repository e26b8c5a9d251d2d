#include <windows.h>

#include <vector>

#include "served_file.h"
#include "win32_support.h"

namespace tsa {
namespace {

// The path of an open file or folder with every link resolved, in one
// spelling for both (the \\?\ form), or empty.
std::wstring FinalPath(HANDLE handle) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(
        handle, buffer.data(), static_cast<DWORD>(buffer.size()),
        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) {
      return {};
    }
    if (n < buffer.size()) {
      return std::wstring(buffer.data(), n);
    }
    buffer.resize(n + 1);
  }
}

}  // namespace

int ReadServedFile(const std::string& root, const std::string& path,
                   std::size_t maxBytes, std::string* body) {
  const std::wstring widePath = WideFromAnsi(path);
  const std::wstring wideRoot = WideFromAnsi(root);
  if (widePath.empty() || wideRoot.empty()) {
    return 404;
  }
  // The link itself, not what it points to: a link at the end is refused.
  WinHandle file(CreateFileW(
      widePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file || !GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes &
       (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
      GetFileType(file.get()) != FILE_TYPE_DISK) {
    return 404;
  }
  WinHandle folder(
      CreateFileW(wideRoot.c_str(), 0,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  const std::wstring realFile = FinalPath(file.get());
  std::wstring realRoot = folder ? FinalPath(folder.get()) : std::wstring();
  if (realFile.empty() || realRoot.empty()) {
    return 404;
  }
  if (realRoot.back() != L'\\') {
    realRoot.push_back(L'\\');
  }
  if (CompareStringOrdinal(realFile.c_str(), static_cast<int>(realRoot.size()),
                           realRoot.c_str(), static_cast<int>(realRoot.size()),
                           TRUE) != CSTR_EQUAL ||
      realFile.size() <= realRoot.size()) {
    return 404;
  }
  const unsigned long long size =
      (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) |
      info.nFileSizeLow;
  if (size > maxBytes) {
    return 500;
  }
  char chunk[16384];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(file.get(), chunk, sizeof chunk, &n, nullptr)) {
      return 500;
    }
    if (n == 0) {
      return 200;
    }
    if (body->size() + n > maxBytes) {
      return 500;
    }
    body->append(chunk, n);
  }
}

}  // namespace tsa
