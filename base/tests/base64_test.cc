// The Base64 reader has two paths: whole groups of four alphabet
// characters in one step, and a character reader for blanks, padding and
// the end. A text that starts with a blank goes through the character
// reader alone, so every text is decoded both ways and must agree.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include <vector>

#include "base/base64.h"

namespace wendrel::base {
namespace {

std::optional<std::string> Decode(std::string_view text) {
  std::string out(Base64DecodedCapacity(text.size()), '\0');
  std::optional<std::size_t> n =
      Base64DecodeInto(text, reinterpret_cast<unsigned char*>(out.data()));
  if (!n) {
    return std::nullopt;
  }
  out.resize(*n);
  return out;
}

// Decodes text by both paths and checks that they agree.
std::optional<std::string> DecodeBothWays(const std::string& text) {
  const std::optional<std::string> fast = Decode(text);
  const std::optional<std::string> characters = Decode(" " + text);
  EXPECT_EQ(fast, characters) << text;
  return fast;
}

std::string Counting(std::size_t size) {
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) {
    bytes.push_back(static_cast<char>(i * 41 + 3));
  }
  return bytes;
}

TEST(Base64Reader, LongTextsDecodeAlikeByBothPaths) {
  for (std::size_t size : {0u, 1u, 2u, 3u, 47u, 48u, 49u, 1000u, 4099u}) {
    const std::string bytes = Counting(size);
    const std::string text = Base64Encode(bytes);
    EXPECT_EQ(DecodeBothWays(text), bytes) << size;
  }
}

// A character that the group step must hand to the character reader, at
// every place of a text of several groups: whatever the place, both paths
// give the same verdict and the same bytes.
TEST(Base64Reader, AnUnusualCharacterAnywhereIsJudgedAlike) {
  const std::string bytes = Counting(30);
  const std::string text = Base64Encode(bytes);
  struct Case {
    const char* name;
    char c;
    bool inserted;  // else it replaces the character there
    bool accepted;  // true: the bytes stay the same
  };
  const Case kCases[] = {
      {"blank inserted", ' ', true, true},
      {"line break inserted", '\n', true, true},
      {"bad character inserted", '!', true, false},
      {"quote replaces", '"', false, false},
      {"padding inserted", '=', true, false},
      {"control character replaces", '\x01', false, false},
      {"high byte replaces", '\xC3', false, false},
  };
  for (const Case& c : kCases) {
    for (std::size_t at = 0; at < text.size(); ++at) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(at));
      std::string changed = text;
      if (c.inserted) {
        changed.insert(at, 1, c.c);
      } else {
        changed[at] = c.c;
      }
      const std::optional<std::string> decoded = DecodeBothWays(changed);
      if (c.accepted) {
        EXPECT_EQ(decoded, bytes);
      } else {
        EXPECT_FALSE(decoded.has_value());
      }
    }
  }
}

TEST(Base64Reader, PaddingEndsTheTextOnly) {
  struct Case {
    const char* text;
    std::optional<std::string> bytes;
  };
  const Case kCases[] = {
      {"Zm9vYmFyZg==", "foobarf"},
      {"Zm9vYmFyZm8=", "foobarfo"},
      {"Zm9vYmFyZg", "foobarf"},
      {"Zm9vYmFyZg=", std::nullopt},  // padding, when given, is whole
      {"Zm9v=YmFy", std::nullopt},
      {"Zm9vYmFyZ===", std::nullopt},
      {"Zm9vYmFyZ", std::nullopt},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(DecodeBothWays(c.text), c.bytes) << c.text;
  }
}

TEST(Base64Reader, AContainerHoldsWhatWasDecodedOrNothing) {
  const std::string bytes = Counting(5000);
  const std::string text = Base64Encode(bytes);
  std::vector<unsigned char> out;
  ASSERT_TRUE(Base64Decode(text, out));
  EXPECT_EQ(std::string(out.begin(), out.end()), bytes);
  EXPECT_FALSE(Base64Decode(text + "!", out));
  EXPECT_TRUE(out.empty());
}

// Writing: the padded text of every length of a group's cycle, the same
// whether appended to a text, returned, or written over its own bytes.
TEST(Base64Writer, EveryWayOfWritingGivesThePaddedText) {
  struct Case {
    const char* bytes;
    const char* text;
  };
  const Case kCases[] = {
      {"", ""},         {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"},  {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bytes);
    const std::string_view bytes(c.bytes);
    EXPECT_EQ(Base64Encode(bytes), c.text);
    EXPECT_EQ(Base64EncodedLength(bytes.size()), std::strlen(c.text));
    std::string appended = "prefix:";
    AppendBase64(appended,
                 reinterpret_cast<const unsigned char*>(bytes.data()),
                 bytes.size());
    EXPECT_EQ(appended, std::string("prefix:") + c.text);
    std::string inPlace(bytes);
    inPlace.resize(Base64EncodedLength(bytes.size()));
    EncodeBase64InPlace(reinterpret_cast<unsigned char*>(inPlace.data()),
                        bytes.size());
    EXPECT_EQ(inPlace, c.text);
  }
}

TEST(Base64Writer, InPlaceMatchesAppendedForLongTexts) {
  for (std::size_t size : {299u, 300u, 301u, 65536u}) {
    const std::string bytes = Counting(size);
    std::string inPlace(bytes);
    inPlace.resize(Base64EncodedLength(size));
    EncodeBase64InPlace(reinterpret_cast<unsigned char*>(inPlace.data()),
                        size);
    EXPECT_EQ(inPlace, Base64Encode(bytes)) << size;
  }
}

TEST(Base64Reader, TheValueFormGivesTheTextOrNothing) {
  EXPECT_EQ(Base64Decode("aGVsbG8"), std::optional<std::string>("hello"));
  EXPECT_EQ(Base64Decode("aGVsbG8="), std::optional<std::string>("hello"));
  EXPECT_EQ(Base64Decode("aGVsbG8!"), std::nullopt);
  const std::optional<std::vector<unsigned char>> bytes =
      Base64Decode<std::vector<unsigned char>>("AP8=");
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(*bytes, (std::vector<unsigned char>{0x00, 0xFF}));
}

}  // namespace
}  // namespace wendrel::base
