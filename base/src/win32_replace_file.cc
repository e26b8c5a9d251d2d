#include <windows.h>
// After windows.h, which defines the types it uses.
#include <bcrypt.h>

#include <utility>

#include "base/replace_file.h"
#include "temporary_name.h"

namespace wendrel::base {
namespace {

HANDLE Native(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

FileError SystemError() {
  return {FileError::Kind::kSystem, static_cast<int>(GetLastError())};
}

bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Windows tells a folder (or a link to one, whose own attributes say so)
// from a file; a device name (NUL, CON) is no folder and fails at the move.
FileError CheckTarget(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return IsMissing(error)
               ? FileError{}
               : FileError{FileError::Kind::kSystem, static_cast<int>(error)};
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return {FileError::Kind::kFolder, 0};
  }
  return {};
}

}  // namespace

// Both choices of what may stand at the path are one on Windows, and files
// have no permission bits to set: the new file takes the access rules of its
// folder.
FileReplacement FileReplacement::Begin(const NativePath& path,
                                       const ReplaceOptions& options) {
  FileReplacement replacement;
  if (path.empty()) {
    replacement.error_ = {FileError::Kind::kSystem, ERROR_PATH_NOT_FOUND};
    return replacement;
  }
  if (FileError error = CheckTarget(path)) {
    replacement.error_ = error;
    return replacement;
  }
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    unsigned char random[kTemporaryNameRandom];
    if (BCryptGenRandom(nullptr, random, sizeof random,
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
      replacement.error_ = {FileError::Kind::kSystem, ERROR_GEN_FAILURE};
      return replacement;
    }
    std::wstring temporary = TemporaryBeside(path, L"\\/", random);
    // CREATE_NEW never opens what is there already, a link included.
    const HANDLE h = CreateFileW(
        temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) {
        continue;
      }
      replacement.error_ = SystemError();
      return replacement;
    }
    replacement.handle_ = reinterpret_cast<std::intptr_t>(h);
    replacement.target_ = path;
    replacement.temporary_ = std::move(temporary);
    replacement.beforeRename_ = options.beforeRename;
    return replacement;
  }
  replacement.error_ = {FileError::Kind::kSystem, ERROR_FILE_EXISTS};
  return replacement;
}

void FileReplacement::Abandon() noexcept {
  if (handle_ != kClosed) {
    CloseHandle(Native(std::exchange(handle_, kClosed)));
  }
  if (!temporary_.empty()) {
    DeleteFileW(temporary_.c_str());
    temporary_.clear();
  }
}

bool FileReplacement::Write(std::string_view bytes) {
  if (handle_ == kClosed) {
    return false;
  }
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x10000000
                            ? 0x10000000
                            : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(Native(handle_), bytes.data(), chunk, &written, nullptr) ||
        written == 0) {
      error_ = SystemError();
      if (error_.code == 0) {
        error_.code = ERROR_WRITE_FAULT;
      }
      Abandon();
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

bool FileReplacement::Commit() {
  if (handle_ == kClosed) {
    return false;
  }
  const HANDLE h = Native(std::exchange(handle_, kClosed));
  const bool flushed = FlushFileBuffers(h) != 0;
  if (!flushed) {
    error_ = SystemError();
  }
  // CloseHandle's own result: a write error can first show here.
  if (!CloseHandle(h) && flushed) {
    error_ = SystemError();
  }
  if (!error_ && beforeRename_ != nullptr && !beforeRename_(temporary_)) {
    error_ = {FileError::Kind::kStopped, 0};
  }
  if (!error_ &&
      !MoveFileExW(temporary_.c_str(), target_.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error_ = SystemError();
  }
  if (error_) {
    Abandon();
    return false;
  }
  temporary_.clear();
  return true;
}

}  // namespace wendrel::base
