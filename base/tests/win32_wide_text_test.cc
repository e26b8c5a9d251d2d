/*
 * Converts between UTF-8, CP949 and UTF-16 with known pairs, then pins how strict and lenient
 * calls differ on malformed input.
 */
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

}  // namespace
}  // namespace wendrel::base
