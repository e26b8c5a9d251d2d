/*
 * Thin POSIX wrappers for files, randomness, the environment and wiping memory. Most pass the
 * system call's result straight through, so callers of the open, read and write functions find the
 * reason for a -1 in errno.
 */
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "system_files.h"
#include "wipe.h"

namespace pyx {

int OpenForReading(const std::string& path) {
  return open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

int CreateForWriting(const std::string& path) {
  // The mode counts only for a newly created file and is narrowed by the umask; an existing file
  // keeps its permissions.
  return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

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
    // getrandom may deliver less than asked, so the loop continues at the offset reached: after
    // 256 of 300 bytes it asks for 44. On false the buffer may be partly filled and must not be
    // used.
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

void WipeBytes(void* data, std::size_t size) { explicit_bzero(data, size); }

std::string_view StoreFoldersText() { return "$HOME/NPKI and $QOR_NPKI_DIR"; }

}  // namespace pyx
