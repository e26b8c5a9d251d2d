// A byte buffer for passwords that is wiped before its memory is released.
#ifndef TAVLO_DIALOG_SECRET_H_
#define TAVLO_DIALOG_SECRET_H_

#include <cstddef>
#include <string>

namespace tavlo {

// Overwrites `size` bytes with zeros in a way the compiler keeps although
// the bytes are dead afterwards.
void WipeBytes(void* data, std::size_t size);

class SecretBuffer {
 public:
  SecretBuffer() { text_.reserve(kCapacity); }
  ~SecretBuffer() { Wipe(); }
  SecretBuffer(const SecretBuffer&) = delete;
  SecretBuffer& operator=(const SecretBuffer&) = delete;

  // Appends one byte; refuses (returns false) once the reserved capacity is
  // reached, so the string never reallocates and leaves an unwiped copy.
  bool Append(char c) {
    if (text_.size() + 1 >= kCapacity) {
      return false;
    }
    text_.push_back(c);
    return true;
  }
  void PopBack() {
    if (!text_.empty()) {
      text_.back() = '\0';
      text_.pop_back();
    }
  }
  void Wipe() {
    WipeBytes(text_.data(), text_.capacity());
    text_.clear();
  }
  bool empty() const { return text_.empty(); }
  std::size_t size() const { return text_.size(); }
  const char* c_str() const { return text_.c_str(); }

  static constexpr std::size_t kCapacity = 1024;

 private:
  std::string text_;
};

}  // namespace tavlo

#endif  // TAVLO_DIALOG_SECRET_H_
