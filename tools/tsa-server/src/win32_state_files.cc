// Windows has no modes: the state folder lies in the user's own temporary
// or profile folder, whose permissions are the user's.
#include <windows.h>

#include <filesystem>
#include <system_error>

#include "base/replace_file.h"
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
                         bool secret) {
  // No modes on Windows: `secret` sets bits that the system ignores.
  wendrel::base::ReplaceOptions options;
  options.mode = wendrel::base::ReplaceOptions::Mode::kLessUmask;
  options.bits = secret ? 0600 : 0644;
  return !wendrel::base::ReplaceWholeFile(WideFromAnsi(path), bytes, options);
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
