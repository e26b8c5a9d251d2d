// Takes a fuzz input apart into numbers and texts, front to back; once the
// input is used up every read gives zero or the empty text, so that any
// input is a valid program for the target.
#ifndef WENDREL_FUZZ_BYTE_READER_H_
#define WENDREL_FUZZ_BYTE_READER_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace wendrel::fuzz {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool empty() const { return size_ == 0; }
  size_t remaining() const { return size_; }

  uint8_t Byte() {
    if (size_ == 0) {
      return 0;
    }
    --size_;
    return *data_++;
  }
  // A number in [0, bound); 0 when bound is 0.
  uint32_t Below(uint32_t bound) {
    if (bound <= 1) {
      return 0;
    }
    uint32_t value = 0;
    for (uint32_t span = bound - 1; span != 0; span >>= 8) {
      value = (value << 8) | Byte();
    }
    return value % bound;
  }
  int32_t Int32() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      value = (value << 8) | Byte();
    }
    return static_cast<int32_t>(value);
  }
  bool Bool() { return (Byte() & 1) != 0; }
  // A text of up to maxLength bytes: a length byte (or two for long
  // limits), then that many bytes, as far as the input goes.
  std::string Text(size_t maxLength = 255) {
    size_t length =
        maxLength > 255 ? (static_cast<size_t>(Byte()) << 8) | Byte() : Byte();
    length = maxLength == 0 ? 0 : length % (maxLength + 1);
    if (length > size_) {
      length = size_;
    }
    std::string text(reinterpret_cast<const char*>(data_), length);
    data_ += length;
    size_ -= length;
    return text;
  }
  // Everything that is left.
  std::string Rest() {
    std::string text(reinterpret_cast<const char*>(data_), size_);
    data_ += size_;
    size_ = 0;
    return text;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

}  // namespace wendrel::fuzz

#endif  // WENDREL_FUZZ_BYTE_READER_H_
