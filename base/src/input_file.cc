/*
 * Moves an InputFile, checks its size on opening and gives its handle away. A handle has one owner
 * at a time: moving or Release leaves kClosed behind, so the source's destructor closes nothing.
 */
#include "base/input_file.h"

#include <utility>

namespace wendrel::base {

InputFile::~InputFile() { Close(); }

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kClosed)),
      error_(other.error_),
      size_(other.size_),
      limit_(other.limit_),
      read_(other.read_),
      regular_(other.regular_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, kClosed);
    error_ = other.error_;
    size_ = other.size_;
    limit_ = other.limit_;
    read_ = other.read_;
    regular_ = other.regular_;
  }
  return *this;
}

void InputFile::Admit(bool regular, std::uint64_t size, Accept accept,
                      std::uint64_t maxSize) {
  regular_ = regular;
  size_ = regular ? size : 0;
  // A size equal to maxSize still passes. The limit is kept as well, because Read checks it again
  // while the bytes arrive.
  if (accept == Accept::kRegularFile) {
    limit_ = maxSize;
    if (size_ > maxSize) {
      error_ = {FileError::Kind::kTooLarge, 0};
    }
  }
}

std::intptr_t InputFile::Release() { return std::exchange(handle_, kClosed); }

}  // namespace wendrel::base
