// Windows has no modes: the state folder lies in the user's own temporary
// or profile folder, whose permissions are the user's.
#include <windows.h>

#include <filesystem>
#include <system_error>

#include "state_files.h"
#include "win32_support.h"

namespace tsa {

struct StateLock {
  WinHandle file;
};

void StateLockDeleter::operator()(StateLock* lock) const { delete lock; }

bool MakeStateFolder(const std::string& folder) {
  const std::filesystem::path path(WideFromAnsi(folder));
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return std::filesystem::is_directory(path, ec);
}

bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(
      std::filesystem::path(WideFromAnsi(path)), ec);
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         bool /*secret: no modes on Windows*/) {
  const std::wstring target = WideFromAnsi(path);
  const std::wstring temporary = target + L".tmp";
  DeleteFileW(temporary.c_str());
  bool ok = false;
  {
    WinHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    ok = static_cast<bool>(file);
    while (ok && !bytes.empty()) {
      DWORD n = 0;
      const DWORD chunk = static_cast<DWORD>(
          bytes.size() > (1u << 20) ? (1u << 20) : bytes.size());
      ok = WriteFile(file.get(), bytes.data(), chunk, &n, nullptr) && n > 0;
      if (ok) {
        bytes.remove_prefix(n);
      }
    }
    ok = ok && FlushFileBuffers(file.get());
  }
  if (!ok || !MoveFileExW(temporary.c_str(), target.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileW(temporary.c_str());
    return false;
  }
  return true;
}

StateLockHolder LockStateFile(const std::string& path) {
  WinHandle file(CreateFileW(WideFromAnsi(path).c_str(),
                             GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  OVERLAPPED whole{};
  if (!file || !LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD,
                           MAXDWORD, &whole)) {
    return nullptr;
  }
  return StateLockHolder(new StateLock{std::move(file)});
}

}  // namespace tsa
