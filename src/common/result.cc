/*
 * Allocates and frees the buffers that cross the library's boundary. They come from malloc and go
 * back through free, so new and delete must not be mixed in.
 */
#include "common/result.h"

#include <cstdlib>
#include <cstring>

namespace wendrel {

void ResultDeleter::operator()(void* buffer) const noexcept {
  if (owned) {
    ReleaseResult(buffer);
  }
}

// The const_cast just fits the pointer type; the text must not be written through it and must
// outlive the result.
ResultPtr LentText(const char* text) {
  if (text == nullptr || *text == '\0') {
    return nullptr;
  }
  return ResultPtr(const_cast<char*>(text), ResultDeleter{false});
}

char* CopyResult(const char* text) {
  if (text == nullptr) {
    return nullptr;
  }
  return CopyResult(std::string_view(text));
}

char* CopyResult(std::string_view text) {
  // The caller sees a C string: what follows an embedded NUL is not part of it.
  text = text.substr(0, text.find('\0'));
  // Tested after the cut, so "\0abc" gives null too, while "ab\0cd" gives a 3-byte buffer holding
  // "ab".
  if (text.empty()) {
    return nullptr;
  }
  auto* buffer = static_cast<char*>(std::malloc(text.size() + 1));
  if (buffer == nullptr) {
    return nullptr;
  }
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return buffer;
}

unsigned char* CopyBytes(const void* data, size_t size) {
  if (size == 0) {
    return nullptr;
  }
  auto* buffer = static_cast<unsigned char*>(std::malloc(size));
  if (buffer != nullptr) {
    std::memcpy(buffer, data, size);
  }
  return buffer;
}

unsigned char* AllocateBytes(size_t size) {
  return size == 0 ? nullptr : static_cast<unsigned char*>(std::malloc(size));
}

void ReleaseResult(void* buffer) noexcept { std::free(buffer); }

}  // namespace wendrel
