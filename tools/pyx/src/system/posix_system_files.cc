#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>

#include "system/system_files.h"

namespace pyx {

int OpenForReading(const std::string& path) {
  return open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

std::string ErrnoText() { return strerror(errno); }

int OpenRegularFile(const std::string& path, std::uint64_t& size,
                    std::string& why) {
  // O_NONBLOCK: open() returns at once on a FIFO without a writer; on a
  // regular file it changes nothing.
  const int fd =
      open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    why = ErrnoText();
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    why = ErrnoText();
  } else if (S_ISDIR(st.st_mode)) {
    why = "it is a folder";
  } else if (!S_ISREG(st.st_mode)) {
    why = "it is not a regular file";
  } else {
    size = static_cast<std::uint64_t>(st.st_size);
    return fd;
  }
  close(fd);
  return -1;
}

WriteTarget ClassifyWriteTarget(const std::string& path, int& mode) {
  mode = -1;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    return WriteTarget::kReplace;  // nothing there, or the create says why
  }
  if (S_ISLNK(st.st_mode)) {
    // The link is replaced unless it leads to a device or a pipe
    // (/dev/stdout is one).
    struct stat to {};
    if (stat(path.c_str(), &to) != 0 || S_ISREG(to.st_mode)) {
      return WriteTarget::kReplace;
    }
    return S_ISDIR(to.st_mode) ? WriteTarget::kFolder : WriteTarget::kThrough;
  }
  if (S_ISREG(st.st_mode)) {
    mode = static_cast<int>(st.st_mode & 0777);
    return WriteTarget::kReplace;
  }
  return S_ISDIR(st.st_mode) ? WriteTarget::kFolder : WriteTarget::kThrough;
}

int CreateBeside(const std::string& path, int mode, std::string& tempPath,
                 std::string& why) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (!SystemRandom(random, sizeof random)) {
      why = "no random name for a temporary file";
      return -1;
    }
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%02x%02x%02x%02x%02x%02x~",
                  random[0], random[1], random[2], random[3], random[4],
                  random[5]);
    tempPath = path + suffix;
    const int fd =
        open(tempPath.c_str(),
             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      // The replacement keeps the permissions of the file it replaces (a
      // private file stays private).
      if (mode >= 0 && fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        why = ErrnoText();
        close(fd);
        unlink(tempPath.c_str());
        return -1;
      }
      return fd;
    }
    if (errno != EEXIST) {
      why = ErrnoText();
      return -1;
    }
  }
  why = "no free name for a temporary file";
  return -1;
}

int OpenForWritingThrough(const std::string& path, std::string& why) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    why = ErrnoText();
  }
  return fd;
}

bool SyncToDisk(int fd, std::string& why) {
  if (fsync(fd) != 0) {
    why = ErrnoText();
    return false;
  }
  return true;
}

bool RenameReplacing(const std::string& from, const std::string& to,
                     std::string& why) {
  if (rename(from.c_str(), to.c_str()) != 0) {
    why = ErrnoText();
    return false;
  }
  return true;
}

void RemoveFile(const std::string& path) { unlink(path.c_str()); }

int DescriptorFromOption(int n) { return n; }

long ReadSome(int fd, void* buf, std::size_t size) {
  return static_cast<long>(read(fd, buf, size));
}

long WriteSome(int fd, const void* data, std::size_t size) {
  return static_cast<long>(write(fd, data, size));
}

bool IsTerminal(int fd) { return isatty(fd) == 1; }

bool CanRead(const std::string& path) {
  return access(path.c_str(), R_OK) == 0;
}

void MakePrivate(const std::string& path) { chmod(path.c_str(), 0600); }

bool SystemRandom(void* data, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(data);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = getrandom(bytes + got, size - got, 0);
    if (n <= 0) {
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

void SetEnvironment(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 1);
}

std::optional<std::string> GetEnvironment(const std::string& name) {
  const char* value = getenv(name.c_str());
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

void UnsetEnvironment(const std::string& name) { unsetenv(name.c_str()); }

std::string_view StoreFoldersText() { return "$HOME/NPKI and $QOR_NPKI_DIR"; }

}  // namespace pyx
