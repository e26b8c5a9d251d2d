// A string for passwords: its bytes are wiped before the memory goes back.
#ifndef PYX_SECRET_H_
#define PYX_SECRET_H_

#include <string>
#include <string_view>

#include "secrets/wipe.h"

namespace pyx {

class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string_view text) { Assign(text); }
  ~Secret() { Wipe(); }
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  Secret(Secret&& other) noexcept { text_.swap(other.text_); }
  Secret& operator=(Secret&& other) noexcept {
    if (this != &other) {
      Wipe();
      text_.swap(other.text_);
    }
    return *this;
  }

  // Reserves first so the bytes are never copied by a reallocation.
  void Assign(std::string_view text) {
    Wipe();
    text_.reserve(text.size() + 1);
    text_.assign(text);
  }
  void Wipe() {
    WipeBytes(text_.data(), text_.capacity());
    text_.clear();
  }
  bool empty() const { return text_.empty(); }
  const char* c_str() const { return text_.c_str(); }
  std::string_view view() const { return text_; }

 private:
  std::string text_;
};

}  // namespace pyx

#endif  // PYX_SECRET_H_
