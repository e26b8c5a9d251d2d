// The Base64 codec: known texts both ways, strict refusal of anything that
// is not canonical Base64, in-place decoding and round trips of every
// length and byte value.
#include "sign/base64.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace wendrel {
namespace {

std::vector<unsigned char> Bytes(std::string_view text) {
  return std::vector<unsigned char>(text.begin(), text.end());
}

// Pairs of bytes and their one valid text; each is tested both ways.
struct KnownText {
  std::string bytes;
  const char* text;
};

const KnownText kKnownTexts[] = {
    // The test vectors of RFC 4648.
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    // Bytes that are not text: NUL bytes and the top of the alphabet.
    {std::string("\0", 1), "AA=="},
    {std::string("\0\0\0", 3), "AAAA"},
    {std::string("\0a\0\xff\0", 5), "AGEA/wA="},
    {"\xff", "/w=="},
    {"\xfb\xef", "++8="},
    {"\xff\xff\xff", "////"},
};

TEST(Base64Test, EncodesKnownTexts) {
  for (const KnownText& known : kKnownTexts) {
    SCOPED_TRACE(known.text);
    EXPECT_EQ(Base64Encode(known.bytes.data(), known.bytes.size()), known.text);
    EXPECT_EQ(Base64EncodedSize(known.bytes.size()),
              std::string_view(known.text).size());
  }
}

TEST(Base64Test, DecodesKnownTexts) {
  for (const KnownText& known : kKnownTexts) {
    SCOPED_TRACE(known.text);
    EXPECT_EQ(Base64DecodedSize(known.text), known.bytes.size());
    auto decoded = Base64Decode(known.text);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, Bytes(known.bytes));
  }
}

// The padding may be left out, or given in part; the rest is read.
TEST(Base64Test, DecodesTextsWithoutTheirPadding) {
  const KnownText kUnpadded[] = {
      {"f", "Zg"},       {"f", "Zg="},         {"fo", "Zm8"},
      {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"}, {"hello", "aGVsbG8"},
      {"foo", "Zm9v="},  {std::string("\0", 1), "AA"},
  };
  for (const KnownText& known : kUnpadded) {
    SCOPED_TRACE(known.text);
    EXPECT_EQ(Base64DecodedSize(known.text), known.bytes.size());
    auto decoded = Base64Decode(known.text);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, Bytes(known.bytes));
  }
}

TEST(Base64Test, RefusesTextsThatAreNotBase64) {
  const std::string kInvalid[] = {
      // One character left over after the groups of four, with or without
      // padding: it cannot carry a byte.
      "Z",
      "Zm9vY",
      "Zm9vYmFyZ",
      "Zm9vY==",
      // Characters outside the alphabet, in the leading groups and in the
      // last one.
      "Zm9v*mFy",
      "*m9vYmFy",
      "Zm9vYmF*",
      "Zm9v-w==",
      "Zm9v_w==",
      "Zm9v Zm9v",
      "Zm9vYmFy\r\n",
      "Zm9v\nYmFy",
      std::string("Zm\0v", 4),
      std::string("Zm9vYmF\0", 8),
      "Zm9v\xc3\xa9Zm8=",
      "\x80\x80\x80\x80",
      // Padding out of place or too much of it.
      "Zm=v",
      "=m9v",
      "Z=9v",
      "Zg==Zg==",
      "Zm9=Zm9v",
      "====",
      "Z===",
      "Zg===",
      "Zg=a",
      // Padding bits that are not zero: "Zh==" and "Zm9=" would decode to
      // the same bytes as "Zg==" and "Zm8=".
      "Zh==",
      "Zm9=",
      "Zm9vYh==",
      "Zh",
      "Zm9",
  };
  for (const std::string& text : kInvalid) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Base64Decode(text), std::nullopt);
    std::vector<unsigned char> out(text.size() + 3);
    EXPECT_FALSE(Base64DecodeInto(text, out.data()));
  }
}

TEST(Base64Test, DecodedSizeJudgesLengthAndPadding) {
  struct Case {
    const char* text;
    std::optional<size_t> size;
  };
  const Case kCases[] = {
      {"", 0},         {"AAAA", 3},         {"AA==", 1},
      {"AAA=", 2},     {"AAAAAAAA", 6},     {"AAAAAA==", 4},
      {"AAAAAAA=", 5}, {"A", std::nullopt}, {"AAAAA", std::nullopt},
      {"AA", 1},       {"AAA", 2},          {"AAAAAA", 4},
      {"AAAAA==", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Base64DecodedSize(c.text), c.size);
  }
}

// The main loop checks the characters once after all leading groups; a bad
// character anywhere must still be found.
TEST(Base64Test, FindsABadCharacterAtEveryPosition) {
  std::vector<unsigned char> bytes(300);
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<unsigned char>(i * 7 + 1);
  }
  const std::string text = Base64Encode(bytes.data(), bytes.size());
  ASSERT_TRUE(Base64Decode(text).has_value());
  for (char bad : {'*', '=', '\0', '.', '\x80'}) {
    // "=" in the last place can form valid padding; its misplacements in
    // the last group are in the table above.
    const size_t end = bad == '=' ? text.size() - 4 : text.size();
    for (size_t position = 0; position < end; ++position) {
      std::string broken = text;
      broken[position] = bad;
      SCOPED_TRACE(::testing::Message()
                   << "character " << int(bad) << " at " << position);
      EXPECT_EQ(Base64Decode(broken), std::nullopt);
    }
  }
}

TEST(Base64Test, RoundTripsEveryLengthAndByteValue) {
  for (size_t length = 0; length <= 260; ++length) {
    std::vector<unsigned char> bytes(length);
    for (size_t i = 0; i < length; ++i) {
      bytes[i] = static_cast<unsigned char>(255 - (i + length) % 256);
    }
    SCOPED_TRACE(length);
    const std::string text = Base64Encode(bytes.data(), bytes.size());
    EXPECT_EQ(text.size(), (length + 2) / 3 * 4);
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn"
                                     "opqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(Base64Decode(text), bytes);
  }
}

TEST(Base64Test, DecodesInItsOwnStorage) {
  std::vector<unsigned char> bytes(3000);
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<unsigned char>((i * 131) ^ (i >> 3));
  }
  for (size_t length :
       {size_t{1}, size_t{2}, size_t{3}, size_t{2999}, size_t{3000}}) {
    SCOPED_TRACE(length);
    std::string text = Base64Encode(bytes.data(), length);
    auto* storage = reinterpret_cast<unsigned char*>(text.data());
    ASSERT_TRUE(Base64DecodeInto(text, storage));
    EXPECT_EQ(
        std::vector<unsigned char>(storage, storage + length),
        std::vector<unsigned char>(bytes.begin(), bytes.begin() + length));
  }
}

TEST(Base64Test, EncodesNothingFromANullPointer) {
  EXPECT_EQ(Base64Encode(nullptr, 0), "");
  EXPECT_EQ(Base64EncodedSize(0), 0u);
}

}  // namespace
}  // namespace wendrel
