// Conversions between CP949 and UTF-8, replacements included. Both builds
// run these tables: valid text converts the same, and where the system's
// own replacements differ (Windows: MultiByteToWideChar and
// WideCharToMultiByte with flags 0; Linux: iconv) the Windows column says
// what Windows gives.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "common/encoding.h"
#include "support/test_platform.h"

namespace wendrel {
namespace {

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
    out += ' ';
  }
  return out;
}

#define EXPECT_BYTES(actual, expected) EXPECT_EQ(Hex(actual), Hex(expected))

using testing::kWindowsBuild;

// What the build at hand expects: the Windows result where there is one.
const std::string& ForThisBuild(const std::string& linux,
                                const std::optional<std::string>& windows) {
  return kWindowsBuild && windows.has_value() ? *windows : linux;
}

// CP949's replacement of a byte that starts no sequence: U+30FB (Linux),
// U+F8F7 (Windows, from the system's table).
const std::string kInvalidByteReplacement =
    kWindowsBuild ? "\xef\xa3\xb7" : "\xe3\x83\xbb";

TEST(CodePageTest, AnsiToUtf8Table) {
  struct Case {
    const char* name;
    std::string ansi;
    std::string utf8;
    std::optional<std::string> windows = std::nullopt;  // none: the same
  };
  const Case kCases[] = {
      {"empty", "", ""},
      {"ascii passthrough", "abc 123", "abc 123"},
      {"hangul", "\xb0\xa1\xc7\xd1", "\xea\xb0\x80\xed\x95\x9c"},  // 가한
      {"mixed", "a\xb0\xa1z", "a\xea\xb0\x80z"},
      // A CP949 extension syllable that EUC-KR lacks: 똠 (0x8C63).
      {"cp949 extension", "\x8c\x63", "\xeb\x98\xa0"},
      // A lead byte with no trail byte at the end, and a byte that no
      // sequence starts with, become the code page's default character on
      // Linux; Windows gives "?" for the first and a private-use character
      // for the second.
      {"lone lead byte", "a\xb0", "a\xe3\x83\xbb", "a?"},
      {"invalid byte", "\xff", "\xe3\x83\xbb", "\xef\xa3\xb7"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_BYTES(AnsiToUtf8(c.ansi), ForThisBuild(c.utf8, c.windows));
  }
}

TEST(CodePageTest, Utf8ToAnsiTable) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string ansi;
    std::optional<std::string> windows = std::nullopt;  // none: the same
  };
  const Case kCases[] = {
      {"empty", "", ""},
      {"ascii passthrough", "abc", "abc"},
      {"hangul", "\xea\xb0\x80\xed\x95\x9c", "\xb0\xa1\xc7\xd1"},
      // Characters CP949 cannot hold become "?"; on Windows one for each
      // UTF-16 unit, so two for a character beyond the first plane.
      {"emoji", "a\xf0\x9f\x98\x80z", "a?z", "a??z"},
      {"thai", "\xe0\xb8\x81", "?"},
      // Windows writes a best fit where it has one.
      {"e acute", "caf\xc3\xa9", "caf?", "cafe"},
      // Invalid UTF-8: each maximal invalid subpart becomes one "?".
      {"stray continuation", "\x80", "?"},
      {"truncated sequence", "a\xea\xb0", "a?"},
      {"overlong", "\xc0\xaf", "??"},
      // Windows reads the encoded surrogate as two invalid parts.
      {"surrogate", "\xed\xa0\x80", "???", "??"},
      {"bad then good", "\xea\x41\xea\xb0\x80", "?A\xb0\xa1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_BYTES(Utf8ToAnsi(c.utf8), ForThisBuild(c.ansi, c.windows));
  }
}

TEST(CodePageTest, RoundTripOfLargeKoreanText) {
  std::string ansi;
  for (int i = 0; i < 200000; ++i) {
    ansi += "\xc7\xd1\xb1\xdb ";  // 한글 and a blank
  }
  std::string utf8 = AnsiToUtf8(ansi);
  EXPECT_EQ(utf8.size(), ansi.size() / 5 * 7);
  EXPECT_EQ(Utf8ToAnsi(utf8), ansi);
}

TEST(CodePageTest, ReplacementsHoldAcrossLargeTexts) {
  // Invalid bytes far into a text, on and around the points where the text
  // is handed to the converter in pieces, are replaced one by one and every
  // other character comes through.
  const std::string kHangul = "\xb0\xa1";  // 가
  const std::string kHangulUtf8 = "\xea\xb0\x80";
  std::string ansi;
  std::string utf8;
  for (size_t i = 0; i < 150000; ++i) {
    if (i % 20011 == 0) {
      ansi += "\xff";  // never valid
      utf8 += kInvalidByteReplacement;
    } else if (i % 7 == 0) {
      ansi += ' ';
      utf8 += ' ';
    } else {
      ansi += kHangul;
      utf8 += kHangulUtf8;
    }
  }
  EXPECT_EQ(AnsiToUtf8(ansi), utf8);
  std::string badUtf8 = utf8 + "\xc3";  // a truncated sequence at the end
  std::string back = Utf8ToAnsi(badUtf8);
  ASSERT_FALSE(back.empty());
  EXPECT_EQ(back.back(), '?');
  EXPECT_EQ(back.size(), ansi.size() + 1);
}

// The exact conversion: the replacing one's result when it replaced
// nothing, a refusal otherwise, wherever in a large text the culprit is.
TEST(CodePageTest, ExactConversionRefusesWhatWouldBeReplaced) {
  const std::string blanks(100000, ' ');
  std::string hangul;
  while (hangul.size() < 200000) {
    hangul += "\xeb\x98\xa0\xea\xb0\x80 ";  // "똠가 "
  }
  struct Case {
    const char* name;
    std::string utf8;
    ExactConversion expected;
  };
  const Case kCases[] = {
      {"empty", "", ExactConversion::kUnchanged},
      {"ascii", "abc 123", ExactConversion::kUnchanged},
      {"hangul", "\xea\xb0\x80\xed\x95\x9c", ExactConversion::kConverted},
      {"cp949 extension", "\xeb\x98\xa0", ExactConversion::kConverted},
      {"large hangul", hangul, ExactConversion::kConverted},
      {"emoji", "a\xf0\x9f\x98\x80z", ExactConversion::kRefused},
      {"e acute", "caf\xc3\xa9", ExactConversion::kRefused},
      {"stray continuation", "\x80", ExactConversion::kRefused},
      {"invalid byte", "p\xffss", ExactConversion::kRefused},
      {"truncated at the end", "\xea\xb0\x80\xea\xb0",
       ExactConversion::kRefused},
      {"overlong", "\xc0\xaf", ExactConversion::kRefused},
      {"surrogate", "\xed\xa0\x80", ExactConversion::kRefused},
      // Past the first piece the text is converted in.
      {"emoji far in", hangul + "\xf0\x9f\x98\x80" + hangul,
       ExactConversion::kRefused},
      {"invalid byte at the very end", blanks + hangul + "\xff",
       ExactConversion::kRefused},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string out = "untouched";
    ExactConversion result = Utf8ToAnsiExact(c.utf8, &out);
    EXPECT_EQ(static_cast<int>(result), static_cast<int>(c.expected));
    switch (c.expected) {
      case ExactConversion::kUnchanged:
        EXPECT_EQ(out, "untouched");
        break;
      case ExactConversion::kConverted:
        EXPECT_BYTES(out, Utf8ToAnsi(c.utf8));
        break;
      case ExactConversion::kRefused:
        // The replacing conversion loses something there: a "?" on Linux,
        // a "?" or a best fit on Windows.
        EXPECT_NE(AnsiToUtf8(Utf8ToAnsi(c.utf8)), c.utf8);
        break;
    }
  }
}

TEST(FormatWideTest, NeverWritesPastTheBuffer) {
  char buffer[1024 + 16];
  std::memset(buffer, 'Z', sizeof buffer);
  std::string folder(1020, 'f');
  // 1020 + 16 characters do not fit in 1024: refused, nothing past the end.
  EXPECT_EQ(
      FormatWide(buffer, 1024, "%s%s", folder.c_str(), "QorModule64.dll!"), -1);
  EXPECT_EQ(buffer[0], '\0');
  for (size_t i = 1024; i < sizeof buffer; ++i) {
    EXPECT_EQ(buffer[i], 'Z') << i;
  }
  std::string fits(1023 - 15, 'f');
  EXPECT_EQ(FormatWide(buffer, 1024, "%s%s", fits.c_str(), "QorModule64.dll"),
            1023);
  EXPECT_EQ(buffer[1023], '\0');
}

}  // namespace
}  // namespace wendrel
