// A NUL-terminated text of "a"s of any length, gigabytes included, that
// costs about a MiB of memory: one MiB of "a"s mapped again and again, then
// a last piece with the rest and the terminator. For the limits on the
// length of a text, which are far above what a test may allocate.
#ifndef WENDREL_TESTS_SUPPORT_LONG_TEXT_H_
#define WENDREL_TESTS_SUPPORT_LONG_TEXT_H_

#include <cstddef>

namespace wendrel::testing {

class LongText {
 public:
  explicit LongText(size_t length);
  ~LongText();
  LongText(const LongText&) = delete;
  LongText& operator=(const LongText&) = delete;

  // Null when the mapping could not be made.
  const char* c_str() const { return text_; }
  size_t length() const { return length_; }

 private:
  char* text_ = nullptr;
  size_t mapped_ = 0;
  size_t length_ = 0;
};

}  // namespace wendrel::testing

#endif  // WENDREL_TESTS_SUPPORT_LONG_TEXT_H_
