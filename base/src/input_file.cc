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

std::intptr_t InputFile::Release() { return std::exchange(handle_, kClosed); }

}  // namespace wendrel::base
