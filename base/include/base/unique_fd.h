// A file descriptor that is closed when its holder goes (POSIX close, the C
// runtime's _close on Windows).
#ifndef WENDREL_BASE_UNIQUE_FD_H_
#define WENDREL_BASE_UNIQUE_FD_H_

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <utility>

namespace wendrel::base {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  ~UniqueFd() { static_cast<void>(Close()); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      static_cast<void>(Close());
      fd_ = other.release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }

  // Gives the descriptor up without closing it.
  int release() noexcept { return std::exchange(fd_, -1); }

  // Closes now: 0, or -1 with errno set when the close failed (a write
  // that was still pending may have been lost). 0 when nothing is held.
  int Close() noexcept {
    if (fd_ < 0) {
      return 0;
    }
#ifdef _WIN32
    return ::_close(release());
#else
    return ::close(release());
#endif
  }

 private:
  int fd_ = -1;
};

}  // namespace wendrel::base

#endif  // WENDREL_BASE_UNIQUE_FD_H_
