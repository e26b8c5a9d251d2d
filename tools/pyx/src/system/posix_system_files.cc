/*
 * Thin wrappers over the POSIX calls for files, descriptors, random bytes and the environment.
 * Most keep the convention of the call beneath, so a caller reads errno, or ErrnoText, before
 * anything else can change it. ClassifyWriteTarget decides how an output path is to be written,
 * and OpenForWritingThrough serves the paths it reports as kThrough.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "base/write_size.h"
#include "system/system_files.h"

namespace pyx {

int OpenForReading(const std::string& path) {
  return open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

std::string ErrnoText() { return strerror(errno); }

std::optional<wendrel::base::NativePath> NativePathOf(const std::string& path) {
  return path;
}

int DescriptorOf(wendrel::base::InputFile file) {
  return static_cast<int>(file.Release());
}

std::string SystemErrorText(int code) { return strerror(code); }

WriteTarget ClassifyWriteTarget(const std::string& path) {
  struct stat st {};
  // lstat looks at the link itself, so that a link to a regular file is told apart from the file.
  if (lstat(path.c_str(), &st) != 0) {
    return WriteTarget::kReplace;  // nothing there, or the create says why
  }
  if (S_ISLNK(st.st_mode)) {
    // The link is replaced unless it leads to a device or a pipe
    // (/dev/stdout is one).
    struct stat to {};
    // A dangling link fails this stat and is replaced like a link to a file.
    if (stat(path.c_str(), &to) != 0 || S_ISREG(to.st_mode)) {
      return WriteTarget::kReplace;
    }
    return S_ISDIR(to.st_mode) ? WriteTarget::kFolder : WriteTarget::kThrough;
  }
  if (S_ISREG(st.st_mode)) {
    return WriteTarget::kReplace;
  }
  return S_ISDIR(st.st_mode) ? WriteTarget::kFolder : WriteTarget::kThrough;
}

int OpenForWritingThrough(const std::string& path, std::string& why) {
  // Without O_CREAT a path that has vanished is an error, not a new file. O_NOCTTY keeps a
  // terminal from becoming the controlling one.
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    why = ErrnoText();
  }
  return fd;
}

int DescriptorFromOption(int n) { return n; }

long ReadSome(int fd, void* buf, std::size_t size) {
  return static_cast<long>(read(fd, buf, size));
}

// May write less than asked, also because of the cap; callers go on from the returned count.
long WriteSome(int fd, const void* data, std::size_t size) {
  return static_cast<long>(
      write(fd, data, std::min(size, wendrel::base::kMaxWriteSize)));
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
    // getrandom may return fewer bytes than asked, so each round fills from where the last one
    // stopped.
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
  // A variable set to empty text gives an empty string, not nullopt.
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

void UnsetEnvironment(const std::string& name) { unsetenv(name.c_str()); }

std::string_view StoreFoldersText() { return "$HOME/NPKI and $QOR_NPKI_DIR"; }

}  // namespace pyx
