// The scan that finds the end of a plain JSON string: the 16-byte path and
// the byte-by-byte one must find the same byte for every byte value at
// every place, across the ends of the 16-byte steps.
#include "bridge/plain_run.h"

#include <gtest/gtest.h>

#include <string>

namespace wendrel {
namespace {

bool NotPlain(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

TEST(PlainRunTest, BothPathsStopAtTheFirstBytePlainStringsCannotHold) {
  for (size_t length : {1u, 15u, 16u, 17u, 33u, 70u}) {
    for (int value = 0; value < 256; ++value) {
      for (size_t at = 0; at < length; ++at) {
        std::string text(length, 'A');
        text[at] = static_cast<char>(value);
        const char* end = text.data() + text.size();
        const char* expected = NotPlain(static_cast<unsigned char>(value))
                                   ? text.data() + at
                                   : end;
        ASSERT_EQ(FindNotPlainScalar(text.data(), end), expected)
            << length << " " << value << " " << at;
        ASSERT_EQ(FindNotPlain(text.data(), end), expected)
            << length << " " << value << " " << at;
      }
    }
  }
}

TEST(PlainRunTest, TheFirstOfSeveralIsFound) {
  const std::string text = std::string(20, 'x') + "\\" + std::string(9, 'y') +
                           "\"" + std::string(40, 'z') + "\n";
  const char* end = text.data() + text.size();
  EXPECT_EQ(FindNotPlain(text.data(), end), text.data() + 20);
  EXPECT_EQ(FindNotPlain(text.data() + 21, end), text.data() + 30);
  EXPECT_EQ(FindNotPlain(text.data() + 31, end), end - 1);
  EXPECT_EQ(FindNotPlain(end, end), end);
}

}  // namespace
}  // namespace wendrel
