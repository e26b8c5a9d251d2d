// Owns a file descriptor and closes it once.
#ifndef TAVLO_DIALOG_UNIQUE_FD_H_
#define TAVLO_DIALOG_UNIQUE_FD_H_

#include <unistd.h>

#include <utility>

namespace tavlo {

// An fd_ of -1 means nothing is owned; a move leaves the source at -1, so the descriptor is not
// closed twice.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      // With 5 here and 7 in other, fd_ becomes 7, other becomes -1, and gone closes 5 at the end
      // of this block.
      UniqueFd gone(std::exchange(fd_, std::exchange(other.fd_, -1)));
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace tavlo

#endif  // TAVLO_DIALOG_UNIQUE_FD_H_
