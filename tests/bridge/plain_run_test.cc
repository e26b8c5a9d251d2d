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

// In a NUL-terminated text the scan finds the text's end itself, a stretch
// of some kilobytes at a time: the same byte must come out as from the scan
// over the measured text, NUL included, wherever the stretches end.
TEST(PlainRunTest, TheScanOfATerminatedTextStopsWhereTheMeasuredOneDoes) {
  for (size_t length :
       {0u, 1u, 16383u, 16384u, 16385u, 32767u, 32768u, 49153u}) {
    for (size_t at : {size_t{0}, size_t{1}, size_t{16383}, size_t{16384},
                      size_t{16385}, size_t{32768}, length - 1, length}) {
      if (at > length) {
        continue;
      }
      for (char stop : {'\0', '"', '\\', '\n', 'A'}) {
        std::string text(length, 'A');
        if (at < length) {
          text[at] = stop;
        }
        // Through the NUL, which is not plain either.
        const char* end = text.c_str() + text.size() + 1;
        ASSERT_EQ(FindNotPlainInText(text.c_str()),
                  FindNotPlainScalar(text.c_str(), end))
            << length << " " << at << " " << static_cast<int>(stop);
      }
    }
  }
}

}  // namespace
}  // namespace wendrel
