#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "base/replace_file.h"
#include "base/unique_fd.h"
#include "base/write_size.h"
#include "temporary_name.h"

namespace wendrel::base {
namespace {

FileError SystemError() { return {FileError::Kind::kSystem, errno}; }

bool FillRandom(unsigned char* bytes, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = getrandom(bytes + got, size - got, 0);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// Checks what is at `path` and picks the new file's permission bits: -1
// when they are to be what the create gives (`bits` less the umask).
FileError CheckTarget(const std::string& path, const ReplaceOptions& options,
                      int& exactBits) {
  exactBits = options.mode == ReplaceOptions::Mode::kExactly
                  ? static_cast<int>(options.bits & 07777)
                  : -1;
  // lstat, never stat, for the mode: the rename replaces a link like any
  // file, and what it points to is never consulted for the new file.
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    return errno == ENOENT ? FileError{} : SystemError();
  }
  if (S_ISREG(info.st_mode)) {
    if (options.keepExistingBits) {
      exactBits = static_cast<int>(info.st_mode & 0777);
    }
    return {};
  }
  if (S_ISDIR(info.st_mode)) {
    return {FileError::Kind::kFolder, 0};
  }
  if (options.existing == ReplaceOptions::Existing::kFileOrLink) {
    return S_ISLNK(info.st_mode) ? FileError{}
                                 : FileError{FileError::Kind::kNotRegular, 0};
  }
  // A link to a folder is refused like the folder itself.
  struct stat to {};
  if (S_ISLNK(info.st_mode) && ::stat(path.c_str(), &to) == 0 &&
      S_ISDIR(to.st_mode)) {
    return {FileError::Kind::kFolder, 0};
  }
  return {};
}

// Makes the rename itself durable; a failure here loses nothing that the
// rename has not already made visible.
void SyncFolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : path.substr(0, slash);
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) {
    ::fsync(fd.get());
  }
}

}  // namespace

FileReplacement FileReplacement::Begin(const NativePath& path,
                                       const ReplaceOptions& options) {
  FileReplacement replacement;
  if (path.empty()) {
    replacement.error_ = {FileError::Kind::kSystem, ENOENT};
    return replacement;
  }
  int exactBits = -1;
  if (FileError error = CheckTarget(path, options, exactBits)) {
    replacement.error_ = error;
    return replacement;
  }
  const mode_t createBits = static_cast<mode_t>(options.bits & 07777);
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    unsigned char random[kTemporaryNameRandom];
    if (!FillRandom(random, sizeof random)) {
      replacement.error_ = SystemError();
      return replacement;
    }
    std::string temporary = TemporaryBeside(path, "/", random);
    // O_NOFOLLOW: a link planted under the name is no file to write into.
    UniqueFd fd(::open(temporary.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       createBits));
    if (!fd) {
      if (errno == EEXIST) {
        continue;
      }
      replacement.error_ = SystemError();
      return replacement;
    }
    if (exactBits >= 0 &&
        ::fchmod(fd.get(), static_cast<mode_t>(exactBits)) != 0) {
      replacement.error_ = SystemError();
      fd.Close();
      ::unlink(temporary.c_str());
      return replacement;
    }
    replacement.handle_ = fd.release();
    replacement.target_ = path;
    replacement.temporary_ = std::move(temporary);
    replacement.beforeRename_ = options.beforeRename;
    return replacement;
  }
  replacement.error_ = {FileError::Kind::kSystem, EEXIST};
  return replacement;
}

void FileReplacement::Abandon() noexcept {
  if (handle_ != kClosed) {
    ::close(static_cast<int>(std::exchange(handle_, kClosed)));
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

bool FileReplacement::Write(std::string_view bytes) {
  if (handle_ == kClosed) {
    return false;
  }
  while (!bytes.empty()) {
    const ssize_t n = ::write(static_cast<int>(handle_), bytes.data(),
                              std::min(bytes.size(), kMaxWriteSize));
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      error_ = SystemError();
      Abandon();
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool FileReplacement::Commit() {
  if (handle_ == kClosed) {
    return false;
  }
  const int fd = static_cast<int>(std::exchange(handle_, kClosed));
  const bool synced = ::fsync(fd) == 0;
  if (!synced) {
    error_ = SystemError();
  }
  // close() can be the first to report a failed write.
  if (::close(fd) != 0 && synced) {
    error_ = SystemError();
  }
  if (!error_ && beforeRename_ != nullptr && !beforeRename_(temporary_)) {
    error_ = {FileError::Kind::kStopped, 0};
  }
  if (!error_ && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error_ = SystemError();
  }
  if (error_) {
    Abandon();
    return false;
  }
  temporary_.clear();
  SyncFolderOf(target_);
  return true;
}

}  // namespace wendrel::base
