#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/wide_text.h"

namespace wendrel::base {
namespace {

TEST(WideText, Utf8AndUtf16BothWays) {
  const std::string utf8 = "\xed\x99\x8d\xea\xb8\xb8\xeb\x8f\x99 a\xf0\x9f\x98\x80";
  // The last character lies above U+FFFF, so four UTF-8 bytes become the surrogate pair d83d de00.
  const std::wstring wide = L"\xd64d\xae38\xb3d9 a\xd83d\xde00";
  EXPECT_EQ(WideFromUtf8(utf8), std::optional<std::wstring>(wide));
  EXPECT_EQ(Utf8FromWide(wide), utf8);
  // Empty input is a success holding an empty string, not nullopt.
  EXPECT_EQ(WideFromUtf8(""), std::optional<std::wstring>(L""));
  EXPECT_EQ(Utf8FromWide(L""), "");
}

TEST(WideText, BadBytesAreRefusedOnlyWhenStrict) {
  EXPECT_EQ(WideFromUtf8("a\xff"), std::nullopt);
  EXPECT_EQ(WideFromCodePage("a\xff", 65001, false),
            std::optional<std::wstring>(L"a\xfffd"));
  // CP949: 홍 is C8 AB.
  EXPECT_EQ(WideFromCodePage("\xc8\xab", 949, true),
            std::optional<std::wstring>(L"\xd64d"));
}

TEST(WideText, ALoneSurrogateBecomesTheReplacementCharacter) {
  // The expected literal is split because b is a hex digit and would otherwise join the \xbd
  // escape.
  EXPECT_EQ(Utf8FromWide(std::wstring(L"a") + wchar_t(0xd800) + L"b"),
            "a\xef\xbf\xbd" "b");
}

// The strict form, for paths, refuses what the replacing one would change.
TEST(WideText, StrictUtf8RefusesALoneSurrogate) {
  EXPECT_EQ(StrictUtf8FromWide(L""), std::optional<std::string>(""));
  EXPECT_EQ(StrictUtf8FromWide(L"\xd64d a\xd83d\xde00"),
            std::optional<std::string>("\xed\x99\x8d a\xf0\x9f\x98\x80"));
  EXPECT_EQ(StrictUtf8FromWide(std::wstring(L"a") + wchar_t(0xdc00)),
            std::nullopt);
  EXPECT_EQ(StrictUtf8FromWide(std::wstring(L"a") + wchar_t(0xd800) + L"b"),
            std::nullopt);
}

// For the narrow calls of other libraries: a character without an exact
// form in the code page refuses the whole text, where the system would take
// a look-alike or "?" and name another file.
TEST(WideText, ExactCodePageRefusesWhatItWouldHaveToChange) {
  struct Case {
    const wchar_t* wide;
    unsigned codePage;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {L"", 949, std::string()},
      {L"\xd64d a", 949, std::string("\xc8\xab a")},
      {L"a\x0e01", 949, std::nullopt},   // Thai: not in CP949
      {L"\x00e9t\x00e9", 1252, std::string("\xe9t\xe9")},
      {L"\x0101", 1252, std::nullopt},   // best fit would give "a"
      {L"\xd64d", 1252, std::nullopt},   // default character "?"
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExactCodePageFromWide(c.wide, c.codePage), c.expected)
        << "code page " << c.codePage;
  }
}

TEST(WideText, IntoABufferWholeOrNothing) {
  struct Case {
    const char* name;
    std::wstring wide;
    std::size_t capacity;
    std::string utf8;  // empty: nothing written
  };
  const Case kCases[] = {
      {"empty", L"", 16, ""},
      {"ascii", L"pw", 16, "pw"},
      {"hangul, exactly fitting", L"\xd64d\xae38", 6,
       "\xed\x99\x8d\xea\xb8\xb8"},
      {"one byte short", L"\xd64d\xae38", 5, ""},
      {"no room", L"a", 0, ""},
      {"lone surrogate", std::wstring(L"a") + wchar_t(0xd800), 16,
       "a\xef\xbf\xbd"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    char buffer[16];
    const std::size_t n = Utf8FromWideInto(c.wide, buffer, c.capacity);
    EXPECT_EQ(std::string(buffer, n), c.utf8);
  }
}

}  // namespace
}  // namespace wendrel::base
