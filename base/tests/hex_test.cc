/*
 * Checks that HexEncode and HexDigitValue undo each other for all 256 byte values.
 */
#include "base/hex.h"

#include <gtest/gtest.h>

#include <string>

namespace wendrel::base {
namespace {

TEST(Hex, EveryByteIsTwoLowerCaseDigitsThatReadBack) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    bytes.push_back(static_cast<char>(b));
  }
  const std::string hex = HexEncode(bytes);
  ASSERT_EQ(hex.size(), 512u);
  EXPECT_EQ(hex.substr(0, 8), "00010203");
  // Byte 0x9f starts at digit 318; the six digits from there cross to a0, where the high digit
  // becomes a letter.
  EXPECT_EQ(hex.substr(0x9f * 2, 6), "9fa0a1");
  EXPECT_EQ(hex.substr(496), "f8f9fafbfcfdfeff");
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(HexDigitValue(hex[2 * b]) * 16 + HexDigitValue(hex[2 * b + 1]),
              b);
  }
  std::string appended = "id:";
  AppendHex(appended, reinterpret_cast<const unsigned char*>("\x01\xab"), 2);
  EXPECT_EQ(appended, "id:01ab");
}

TEST(Hex, DigitsOfEitherCaseAndNothingElse) {
  EXPECT_EQ(HexDigitValue('A'), 10);
  EXPECT_EQ(HexDigitValue('f'), 15);
  EXPECT_EQ(HexDigitValue('F'), 15);
  // Holds the neighbours of each range: / and : around 0-9, @ and G around A-F, ` and g around
  // a-f.
  for (char c : std::string("gG/:@`x -\x80")) {
    EXPECT_EQ(HexDigitValue(c), -1) << static_cast<int>(c);
  }
}

}  // namespace
}  // namespace wendrel::base
