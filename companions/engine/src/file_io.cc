/*
 * Reads regular files, either streamed to a callback or gathered whole up to a size limit, and
 * replaces output files by way of a temporary file. Both readers open through OpenForReading,
 * which refuses anything but a regular file, and then loop over ReadSome until it returns 0.
 * ReplaceFile writes, syncs and closes the temporary file before renaming it over the target, so a
 * failure on the way leaves the old file as it was. Failures name the path and the reason, and
 * UniqueFd closes the descriptor on every return.
 */
#include "file_io.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace qor {
namespace {

// Sole owner of a descriptor, with -1 meaning none. It can be moved but not copied, so two objects
// never close the same number.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes and reports whether the close succeeded (it may report a late
  // write error).
  bool Close() {
    // Ownership is given up before the close, so the destructor cannot close the number again
    // after it may have been reused. Without a descriptor the result is true.
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }
  void reset() {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

 private:
  int fd_;
};

std::string Reason() { return std::strerror(errno); }

Failure Unreadable(const std::string& path, const std::string& why) {
  return Fail(err::kSourceFileUnreadable,
              "cannot read \"" + path + "\": " + why);
}

// Only regular files: a FIFO would block the open (and then the read) for
// ever, a device like /dev/zero never end. O_NONBLOCK lets the open of a
// FIFO return at once so that fstat can refuse it; on a regular file it has
// no effect.
Expected<UniqueFd> OpenForReading(const std::string& path) {
  UniqueFd fd(
      ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) {
    return Unreadable(path, Reason());
  }
  // fstat looks at the descriptor already open, not at the path, so the file checked is the file
  // that is read even if the path is replaced meanwhile.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    return Unreadable(path, Reason());
  }
  if (S_ISDIR(st.st_mode)) {
    return Unreadable(path, "it is a folder");
  }
  if (!S_ISREG(st.st_mode)) {
    return Unreadable(path, "it is not a regular file");
  }
  return fd;
}

// Bytes read, 0 at the end, -1 on error.
ssize_t ReadSome(int fd, unsigned char* buf, std::size_t n) {
  for (;;) {
    const ssize_t r = ::read(fd, buf, n);
    // A signal that arrives before any byte is read gives EINTR, which is no real error, so the
    // read is repeated.
    if (r >= 0 || errno != EINTR) {
      return r;
    }
  }
}

bool WriteAll(int fd, ByteView content) {
  std::size_t done = 0;
  while (done < content.size) {
    // write may take less than it is offered: of 10000 bytes it might take 4096, and the next
    // round then offers the 5904 bytes from offset 4096.
    const ssize_t w = ::write(fd, content.data + done, content.size - done);
    if (w < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    done += static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

Status StreamFile(const std::string& path,
                  const std::function<bool(ByteView)>& piece,
                  const Failure& pieceFailure) {
  Expected<UniqueFd> fd = OpenForReading(path);
  if (!fd) {
    return fd.TakeFailure();
  }
  std::vector<unsigned char> buf(kStreamPiece);
  for (;;) {
    const ssize_t r = ReadSome(fd->get(), buf.data(), buf.size());
    if (r < 0) {
      return Unreadable(path, Reason());
    }
    if (r == 0) {
      return Ok();
    }
    // The view points into buf, which the next read overwrites, so the callback must use or copy
    // the bytes before it returns. An empty file ends with success and no call at all.
    if (!piece(ByteView(buf.data(), static_cast<std::size_t>(r)))) {
      return pieceFailure;
    }
  }
}

Expected<SecureBytes> ReadSmallFile(const std::string& path,
                                    std::size_t maxSize) {
  Expected<UniqueFd> fd = OpenForReading(path);
  if (!fd) {
    return fd.TakeFailure();
  }
  SecureBytes content;
  unsigned char buf[16 * 1024];
  for (;;) {
    const ssize_t r = ReadSome(fd->get(), buf, sizeof buf);
    if (r < 0) {
      return Unreadable(path, Reason());
    }
    if (r == 0) {
      OPENSSL_cleanse(buf, sizeof buf);
      return content;
    }
    // Tested before appending, so content never grows past maxSize; a file of exactly maxSize
    // bytes is accepted. With a limit of 20000, a read of 16384 followed by one of 3617 makes
    // 20001 and is refused.
    if (content.size() + static_cast<std::size_t>(r) > maxSize) {
      OPENSSL_cleanse(buf, sizeof buf);
      return Unreadable(path, "the file is too large");
    }
    content.insert(content.end(), buf, buf + r);
  }
}

Status ReplaceFile(const std::string& path, ByteView content) {
  auto unwritable = [&path](const std::string& why) {
    return Fail(err::kOutputFileUnwritable,
                "cannot write \"" + path + "\": " + why);
  };
  if (path.empty()) {
    return unwritable("no output file name");
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return unwritable("it is a folder");
  }
  // The temporary file lies in the target's own folder because rename cannot cross file systems.
  // mkstemp writes the chosen name over the six X characters in place, so temp afterwards holds
  // the real name.
  std::string temp = path + ".XXXXXX";
  UniqueFd fd(::mkstemp(temp.data()));
  if (!fd.valid()) {
    return unwritable(Reason());
  }
  // mkstemp creates 0600; a signature is no secret.
  const bool written = ::fchmod(fd.get(), 0644) == 0 &&
                       WriteAll(fd.get(), content) && ::fsync(fd.get()) == 0;
  // The reason is taken now, since the close and unlink below may overwrite errno.
  const std::string why = written ? std::string() : Reason();
  // Close stands first in the condition so that it runs after a failed write too, and its own
  // failure also stops the rename.
  if (!fd.Close() || !written) {
    ::unlink(temp.c_str());
    return unwritable(why.empty() ? Reason() : why);
  }
  // rename swaps the name in one step: another process opening the path finds the old content or
  // the new, not a half-written file.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string renameWhy = Reason();
    ::unlink(temp.c_str());
    return unwritable(renameWhy);
  }
  return Ok();
}

}  // namespace qor
