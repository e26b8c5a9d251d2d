/*
 * Opens, reads and closes an InputFile through POSIX calls. Open examines the descriptor it
 * already holds, so the type and size are those of the file that Read will see, and closes it
 * again when a check fails. Read counts what arrives against the limit that Admit set, which
 * catches a file that grows after opening.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "base/input_file.h"

namespace wendrel::base {
namespace {

FileError SystemError() { return {FileError::Kind::kSystem, errno}; }

}  // namespace

InputFile InputFile::Open(const NativePath& path, Accept accept,
                          std::uint64_t maxSize) {
  InputFile file;
  // O_NONBLOCK: open() returns at once on a FIFO without a writer; on a
  // regular file it changes nothing.
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    file.error_ = SystemError();
    return file;
  }
  // Stored before the checks, so that Close finds the descriptor whichever of them fails.
  file.handle_ = fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    file.error_ = SystemError();
  } else if (S_ISDIR(st.st_mode)) {
    file.error_ = {FileError::Kind::kFolder, 0};
  } else if (accept == Accept::kRegularFile && !S_ISREG(st.st_mode)) {
    file.error_ = {FileError::Kind::kNotRegular, 0};
  } else {
    file.Admit(S_ISREG(st.st_mode), static_cast<std::uint64_t>(st.st_size),
               accept, maxSize);
  }
  if (file.error_) {
    file.Close();
  }
  return file;
}

void InputFile::Close() {
  if (handle_ != kClosed) {
    ::close(static_cast<int>(std::exchange(handle_, kClosed)));
  }
}

long InputFile::Read(void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(handle_), buffer, size);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      error_ = SystemError();
      return -1;
    }
    // With limit_ 100 and read_ 90, 10 more bytes pass and 11 fail; the failing bytes are already
    // in the buffer but are not counted.
    if (static_cast<std::uint64_t>(got) > limit_ - read_) {
      error_ = {FileError::Kind::kTooLarge, 0};
      return -1;
    }
    read_ += static_cast<std::uint64_t>(got);
    return static_cast<long>(got);
  }
}

}  // namespace wendrel::base
