// CP949 and UTF-8 under each way of reading bad text. Both builds run these
// tables: valid text converts the same, and where the system's own
// replacements differ (Windows: its code page tables; POSIX: iconv) the
// Windows column says what Windows gives.
#include "base/cp949.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>

#include "base/hex.h"

namespace wendrel::base {
namespace {

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// A conversion's text, or nullopt when it refused the text.
using Result = std::optional<std::string>;

std::string Show(const Result& result) {
  return result ? HexEncode(*result) : std::string("refused");
}

const Result kRefused = std::nullopt;
constexpr const char* kDefault949 = "\xe3\x83\xbb";  // U+30FB
constexpr const char* kMark = "\xef\xbf\xbd";        // U+FFFD

Result FromCp949Result(std::string_view in, FromCp949 bad) {
  std::string out = "stale";
  if (!Cp949ToUtf8(in, bad, &out)) {
    EXPECT_EQ(out, "") << "a refusal leaves nothing behind";
    return kRefused;
  }
  return out;
}

TEST(Cp949, FromCp949UnderEachChoice) {
  struct Case {
    const char* name;
    std::string cp949;
    FromCp949 bad;
    Result utf8;
    std::optional<Result> windows = std::nullopt;  // none: the same
  };
  using F = FromCp949;
  const std::string hangul = "\xea\xb0\x80\xed\x95\x9c";  // 가한
  const Case kCases[] = {
      {"empty", "", F::kRefuse, ""},
      {"ascii", "abc 123", F::kEachByteMarked, "abc 123"},
      {"hangul", "\xb0\xa1\xc7\xd1", F::kSystemDefault, hangul},
      {"hangul, strict", "\xb0\xa1\xc7\xd1", F::kRefuse, hangul},
      {"hangul, marked", "\xb0\xa1\xc7\xd1", F::kEachByteMarked, hangul},
      // A CP949 syllable that EUC-KR lacks: 똠 (0x8C63).
      {"extension", "a\x8c\x63", F::kRefuse, "a\xeb\x98\xa0"},
      // A lead byte without its trail byte at the end.
      {"lone lead", "a\xb0", F::kSystemDefault, "a" + std::string(kDefault949),
       "a?"},
      {"lone lead, strict", "a\xb0", F::kRefuse, kRefused},
      {"lone lead, marked", "a\xb0", F::kEachByteMarked,
       "a" + std::string(kMark)},
      // A byte that starts no character.
      {"invalid byte", "a\xffz", F::kSystemDefault,
       "a" + std::string(kDefault949) + "z", "a\xef\xa3\xb7z"},
      {"invalid byte, strict", "a\xffz", F::kRefuse, kRefused},
      {"invalid byte, marked", "a\xffz", F::kEachByteMarked,
       "a" + std::string(kMark) + "z"},
      // A lead byte and a trail byte that make no character: the default
      // character stands for both, a mark for the lead byte alone, and the
      // trail byte is read afresh.
      {"unassigned pair", "\xc8\x41z", F::kSystemDefault,
       std::string(kDefault949) + "z", "?z"},
      {"unassigned pair, marked", "\xc8\x41z", F::kEachByteMarked,
       std::string(kMark) + "Az"},
      // iconv reads past this pair before it refuses it: the bytes after
      // it must still come through.
      {"pair read past, marked", "\xa2\xe8XY", F::kEachByteMarked,
       std::string(kMark) + kMark + "XY"},
      {"pair read past, strict", "\xa2\xe8XY", F::kRefuse, kRefused},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Result& expected = kWindows && c.windows ? *c.windows : c.utf8;
    EXPECT_EQ(Show(FromCp949Result(c.cp949, c.bad)), Show(expected));
  }
}

TEST(Cp949, ToCp949UnderEachChoice) {
  struct Case {
    const char* name;
    std::string utf8;
    ToCp949 bad;
    Result cp949;
    std::size_t badOffset = 0;  // where a refused text goes wrong
    std::optional<Result> windows = std::nullopt;  // none: the same
  };
  using T = ToCp949;
  const std::string hangul = "\xb0\xa1\xc7\xd1";  // 가한
  const std::string hangulUtf8 = "\xea\xb0\x80\xed\x95\x9c";
  const std::string emoji = "a\xf0\x9f\x98\x80z";
  const Case kCases[] = {
      {"empty", "", T::kRefuse, ""},
      {"ascii", "abc", T::kLookAlike, "abc"},
      {"hangul", hangulUtf8, T::kSystemDefault, hangul},
      {"hangul, strict", hangulUtf8, T::kRefuse, hangul},
      {"hangul, look-alike", hangulUtf8, T::kLookAlike, hangul},
      {"extension", "\xeb\x98\xa0", T::kRefuse, "\x8c\x63"},
      // Characters CP949 lacks; Windows writes "?" for each UTF-16 unit,
      // so two for a character beyond the first plane.
      {"emoji", emoji, T::kSystemDefault, "a?z", 0, "a??z"},
      {"emoji, strict", emoji, T::kRefuse, kRefused, 1},
      {"emoji, look-alike", emoji, T::kLookAlike, "a?z", 0, "a??z"},
      // Characters with a look-alike. Windows takes it by default too;
      // iconv's look-alikes are those of the C library's locale, which in
      // a program that never set one are few.
      {"e acute", "caf\xc3\xa9", T::kSystemDefault, "caf?", 0, "cafe"},
      {"e acute, strict", "caf\xc3\xa9", T::kRefuse, kRefused, 3},
      {"e acute, look-alike", "caf\xc3\xa9", T::kLookAlike, "caf?", 0, "cafe"},
      // Windows' table holds this one; iconv's does not.
      {"guillemet", "\xc2\xab", T::kSystemDefault, "?", 0, "\xa1\xec"},
      {"guillemet, look-alike", "\xc2\xab", T::kLookAlike, "<<", 0, "\xa1\xec"},
      {"hangul then e acute, strict", hangulUtf8 + "\xc3\xa9", T::kRefuse,
       kRefused, 6},
      // Invalid UTF-8: one "?" for each maximal invalid subpart, and a
      // refusal at its first byte.
      {"truncated", "a\xea\xb0", T::kSystemDefault, "a?"},
      {"truncated, strict", "a\xea\xb0", T::kRefuse, kRefused, 1},
      {"truncated, look-alike", "a\xea\xb0", T::kLookAlike, kRefused, 1},
      {"bad then good", "\xea\x41\xea\xb0\x80", T::kSystemDefault,
       "?A\xb0\xa1"},
      {"overlong", "ab\xc0\xaf", T::kSystemDefault, "ab??"},
      {"overlong, look-alike", "ab\xc0\xaf", T::kLookAlike, kRefused, 2},
      // Windows reads the encoded surrogate as two invalid parts.
      {"surrogate", "\xed\xa0\x80", T::kSystemDefault, "???", 0, "??"},
      {"surrogate, strict", "x\xed\xa0\x80", T::kRefuse, kRefused, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Result& expected = kWindows && c.windows ? *c.windows : c.cp949;
    std::string out = "stale";
    std::size_t offset = 12345;
    Result got;
    if (Utf8ToCp949(c.utf8, c.bad, &out, &offset)) {
      got = out;
    } else {
      EXPECT_EQ(out, "");
    }
    EXPECT_EQ(Show(got), Show(expected));
    EXPECT_EQ(offset, expected ? 0 : c.badOffset);
  }
}

// Large texts are converted in pieces: a bad character far into one, on and
// around the ends of the pieces, is found where it is, and every other
// character comes through.
TEST(Cp949, BadTextFarIntoLargeTexts) {
  const std::string syllable = "\xb0\xa1";  // 가
  const std::string syllableUtf8 = "\xea\xb0\x80";
  std::string cp949;
  std::string marked;
  std::string utf8;
  for (std::size_t i = 0; i < 150000; ++i) {
    if (i % 7 == 0) {
      cp949 += ' ';
      marked += ' ';
      utf8 += ' ';
    } else {
      cp949 += syllable;
      marked += syllableUtf8;
      utf8 += syllableUtf8;
    }
    if (i % 20011 == 5) {
      cp949 += "\xff";  // never valid
      marked += kMark;
    }
  }
  std::string out;
  ASSERT_TRUE(Cp949ToUtf8(cp949, FromCp949::kEachByteMarked, &out));
  EXPECT_TRUE(out == marked);
  EXPECT_FALSE(Cp949ToUtf8(cp949, FromCp949::kRefuse, &out));
  EXPECT_TRUE(out.empty());

  std::string plain;  // the CP949 text without its bad bytes
  ASSERT_TRUE(Utf8ToCp949(utf8, ToCp949::kRefuse, &plain));
  for (std::size_t at : {std::size_t{70000}, utf8.size() - 1}) {
    while (static_cast<unsigned char>(utf8[at]) >= 0x80 &&
           static_cast<unsigned char>(utf8[at]) < 0xC0) {
      --at;  // to the first byte of a character
    }
    SCOPED_TRACE(at);
    std::string bad = utf8;
    bad.insert(at, "\xe0\xb8\x81");  // a Thai letter, which CP949 lacks
    std::size_t offset = 0;
    EXPECT_FALSE(Utf8ToCp949(bad, ToCp949::kRefuse, &out, &offset));
    EXPECT_EQ(offset, at);
    ASSERT_TRUE(Utf8ToCp949(bad, ToCp949::kLookAlike, &out));
    EXPECT_EQ(out.size(), plain.size() + 1);
    EXPECT_EQ(out.find('?'), out.rfind('?'));
    EXPECT_NE(out.find('?'), std::string::npos);
  }
}

}  // namespace
}  // namespace wendrel::base
