#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/unique_fd.h"
#include "base/wipe.h"
#include "platform/profile_file.h"

namespace wendrel::platform {
namespace {

// Only a test ever sets it, before the saves it is meant for.
constinit ReplaceHook gReplaceHook = nullptr;

using base::UniqueFd;

// Removes the temporary file of a save that did not get as far as the rename.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    if (!path_.empty()) {
      unlink(path_.c_str());
    }
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  void Keep() { path_.clear(); }

 private:
  std::string path_;
};

// The content may hold an account password.
void Wipe(std::string& text) { base::WipeBytes(text.data(), text.size()); }

bool ReadAll(int fd, std::string* out) {
  char chunk[8192];
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      base::WipeBytes(chunk, sizeof chunk);
      return false;
    }
    if (got == 0) {
      base::WipeBytes(chunk, sizeof chunk);
      return true;
    }
    out->append(chunk, static_cast<size_t>(got));
  }
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// Makes the rename itself durable; a failure here loses nothing that the
// rename has not already made visible.
void SyncFolder(const std::string& folder) {
  UniqueFd fd(open(folder.empty() ? "." : folder.c_str(),
                   O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) {
    fsync(fd.get());
  }
}

}  // namespace

void SetReplaceHook(ReplaceHook hook) { gReplaceHook = hook; }

bool ProfileFile::Load(const std::string& path) {
  sections_.clear();
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd) {
    return errno == ENOENT;
  }
  // Only a regular file: a FIFO would block the read, a device never end.
  struct stat info;
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return false;
  }
  std::string content;
  bool complete = ReadAll(fd.get(), &content);
  if (complete) {
    Parse(content);
  }
  Wipe(content);
  return complete;
}

bool ProfileFile::Save(const std::string& path, SaveMode saveMode) const {
  if (path.empty()) {
    return false;
  }
  // lstat, never stat: a link at the path is replaced by the rename below
  // like any file, and what it points to is neither written nor consulted
  // for the mode. Following it would let whoever can plant a link in a
  // shared folder receive the content, or have their file replaced.
  mode_t mode = 0600;
  struct stat info;
  if (lstat(path.c_str(), &info) == 0) {
    if (S_ISREG(info.st_mode)) {
      if (saveMode == SaveMode::kKeepMode) {
        mode = info.st_mode & 07777;
      }
    } else if (!S_ISLNK(info.st_mode)) {
      return false;
    }
  } else if (errno != ENOENT) {
    return false;
  }
  size_t slash = path.rfind('/');
  std::string folder =
      slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string name = path.substr(folder.size());
  std::string temporary = folder + "." + name + ".XXXXXX";
  UniqueFd fd(mkostemp(temporary.data(), O_CLOEXEC));
  if (!fd) {
    return false;
  }
  TemporaryFile cleanup(temporary);
  std::string content = Serialise();
  bool written = fchmod(fd.get(), mode) == 0 && WriteAll(fd.get(), content) &&
                 fsync(fd.get()) == 0;
  Wipe(content);
  if (!written || fd.Close() != 0) {
    return false;
  }
  if (gReplaceHook != nullptr && !gReplaceHook(temporary)) {
    return false;
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    return false;
  }
  cleanup.Keep();
  SyncFolder(folder);
  return true;
}

}  // namespace wendrel::platform
