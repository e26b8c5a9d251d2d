#include <windows.h>

#include <utility>

#include "base/input_file.h"

namespace wendrel::base {
namespace {

HANDLE Native(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

FileError SystemError() {
  return {FileError::Kind::kSystem, static_cast<int>(GetLastError())};
}

}  // namespace

InputFile InputFile::Open(const NativePath& path, Accept accept,
                          std::uint64_t maxSize) {
  InputFile file;
  // Opening a pipe or a device does not wait; what it is shows after.
  // FILE_FLAG_BACKUP_SEMANTICS opens a folder too, so that it can be told
  // from a file that cannot be opened.
  const HANDLE h =
      CreateFileW(path.c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    file.error_ = SystemError();
    return file;
  }
  file.handle_ = reinterpret_cast<std::intptr_t>(h);
  const bool onDisk = GetFileType(h) == FILE_TYPE_DISK;
  BY_HANDLE_FILE_INFORMATION info{};
  // A pipe or a device is never a folder, and has no file information.
  if (!onDisk) {
    if (accept == Accept::kRegularFile) {
      file.error_ = {FileError::Kind::kNotRegular, 0};
    }
  } else if (!GetFileInformationByHandle(h, &info)) {
    file.error_ = SystemError();
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    file.error_ = {FileError::Kind::kFolder, 0};
  } else {
    file.Admit(true,
               static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 |
                   info.nFileSizeLow,
               accept, maxSize);
  }
  if (file.error_) {
    file.Close();
  }
  return file;
}

void InputFile::Close() {
  if (handle_ != kClosed) {
    CloseHandle(Native(std::exchange(handle_, kClosed)));
  }
}

long InputFile::Read(void* buffer, std::size_t size) {
  const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  DWORD got = 0;
  if (!ReadFile(Native(handle_), buffer, want, &got, nullptr)) {
    if (GetLastError() == ERROR_BROKEN_PIPE) {
      return 0;  // a pipe's writer has gone: its end
    }
    error_ = SystemError();
    return -1;
  }
  if (got > limit_ - read_) {
    error_ = {FileError::Kind::kTooLarge, 0};
    return -1;
  }
  read_ += got;
  return static_cast<long>(got);
}

}  // namespace wendrel::base
