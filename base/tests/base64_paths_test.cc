// Every vector path of the Base64 coder against the scalar one: the same
// text for every length and alignment, encoded into a new buffer and in
// place; the same bytes, or the same refusal, for every text, under both
// readers' rules. The vector kernels work in blocks of 16, 32 or 64
// characters, so the lengths run over several blocks of the widest and the
// faults are put at every place of a block.
#include "base/base64_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/base64.h"

namespace wendrel::base {
namespace {

std::string Counting(std::size_t size, unsigned seed = 0) {
  std::string bytes(size, '\0');
  uint32_t x = 2463534242u + seed;
  for (std::size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    bytes[i] = static_cast<char>(x);
  }
  return bytes;
}

const unsigned char* Bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

std::vector<Base64Path> VectorPaths() {
  std::vector<Base64Path> paths;
  for (Base64Path path : kAllBase64Paths) {
    if (path != Base64Path::kScalar && Base64PathAvailable(path)) {
      paths.push_back(path);
    }
  }
  return paths;
}

// The text of `bytes` on a path, written at `offset` into a buffer of
// exactly the text's size there (so that AddressSanitizer sees a write past
// it), read from `bytes` placed at the same offset.
std::string EncodeOn(Base64Path path, const std::string& bytes,
                     std::size_t offset) {
  std::vector<unsigned char> in(offset + bytes.size());
  if (!bytes.empty()) {
    std::memcpy(in.data() + offset, bytes.data(), bytes.size());
  }
  std::vector<char> out(offset + Base64EncodedLength(bytes.size()));
  Base64EncodeIntoWith(path, in.data() + offset, bytes.size(),
                       out.data() + offset);
  return std::string(out.begin() + static_cast<std::ptrdiff_t>(offset),
                     out.end());
}

std::string EncodeInPlaceOn(Base64Path path, const std::string& bytes) {
  std::vector<unsigned char> buffer(Base64EncodedLength(bytes.size()));
  if (!bytes.empty()) {
    std::memcpy(buffer.data(), bytes.data(), bytes.size());
  }
  EncodeBase64InPlaceWith(path, buffer.data(), bytes.size());
  return std::string(buffer.begin(), buffer.end());
}

// Decodes into a buffer of exactly `room` bytes after `offset`.
std::optional<std::string> DecodeOn(Base64Path path, const std::string& text,
                                    const Base64Rules& rules, std::size_t room,
                                    std::size_t offset = 0) {
  std::vector<char> in(offset + text.size());
  if (!text.empty()) {
    std::memcpy(in.data() + offset, text.data(), text.size());
  }
  std::vector<unsigned char> out(offset + room);
  const std::optional<std::size_t> n = Base64DecodeIntoWith(
      path, std::string_view(in.data() + offset, text.size()),
      out.data() + offset, rules);
  if (!n) {
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(out.data() + offset), *n);
}

std::optional<std::string> DecodeInPlaceOn(Base64Path path, std::string text,
                                           const Base64Rules& rules) {
  const std::optional<std::size_t> n = Base64DecodeIntoWith(
      path, text, reinterpret_cast<unsigned char*>(text.data()), rules);
  if (!n) {
    return std::nullopt;
  }
  text.resize(*n);
  return text;
}

struct NamedRules {
  const char* name;
  Base64Rules rules;
};
constexpr NamedRules kRules[] = {{"lenient", kLenientBase64},
                                 {"strict", kStrictBase64}};

// A text judged by every path under both rules, into a new buffer (the
// strict reader's of the exact size it announces) and in place: all must
// agree with the scalar reader.
// The strict reader's caller sizes its buffer by Base64DecodedSize and
// decodes any text of a length that passes it, so no text may be written
// past that size, whatever its characters.
void ExpectSameVerdict(const std::string& text) {
  for (const NamedRules& r : kRules) {
    const std::optional<std::size_t> exact =
        r.rules.skipBlanks ? std::nullopt : Base64DecodedSize(text);
    const std::optional<std::string> scalar = DecodeOn(
        Base64Path::kScalar, text, r.rules, Base64DecodedCapacity(text.size()));
    if (exact) {
      EXPECT_EQ(DecodeOn(Base64Path::kScalar, text, r.rules, *exact), scalar);
      if (scalar) {
        EXPECT_EQ(scalar->size(), *exact) << r.name;
      }
    }
    for (Base64Path path : VectorPaths()) {
      SCOPED_TRACE(std::string(Base64PathName(path)) + ", " + r.name);
      EXPECT_EQ(
          DecodeOn(path, text, r.rules, Base64DecodedCapacity(text.size())),
          scalar);
      if (exact) {
        EXPECT_EQ(DecodeOn(path, text, r.rules, *exact), scalar);
      }
      EXPECT_EQ(DecodeInPlaceOn(path, text, r.rules), scalar);
    }
  }
}

TEST(Base64Paths, TheScalarPathIsAlwaysThereAndTheChosenOneIsAvailable) {
  EXPECT_TRUE(Base64PathAvailable(Base64Path::kScalar));
  EXPECT_TRUE(Base64PathAvailable(ChosenBase64Path()));
  for (Base64Path path : kAllBase64Paths) {
    if (Base64PathAvailable(path)) {
      EXPECT_GE(static_cast<int>(ChosenBase64Path()), static_cast<int>(path));
    }
  }
}

TEST(Base64Paths, EveryLengthAndAlignmentEncodesAndDecodesAlike) {
  if (VectorPaths().empty()) {
    GTEST_SKIP() << "this processor has no vector path";
  }
  for (std::size_t size = 0; size <= 600; ++size) {
    const std::string bytes = Counting(size, static_cast<unsigned>(size));
    const std::string text = EncodeOn(Base64Path::kScalar, bytes, 0);
    ASSERT_EQ(DecodeOn(Base64Path::kScalar, text, kStrictBase64,
                       Base64DecodedSize(text).value_or(0)),
              bytes);
    for (Base64Path path : VectorPaths()) {
      SCOPED_TRACE(std::string(Base64PathName(path)) + ", " +
                   std::to_string(size) + " bytes");
      for (std::size_t offset = 0; offset < 64; offset += size < 200 ? 1 : 13) {
        ASSERT_EQ(EncodeOn(path, bytes, offset), text) << "offset " << offset;
        for (const NamedRules& r : kRules) {
          ASSERT_EQ(DecodeOn(path, text, r.rules, bytes.size(), offset), bytes)
              << r.name << ", offset " << offset;
        }
      }
      ASSERT_EQ(EncodeInPlaceOn(path, bytes), text);
      ASSERT_EQ(DecodeInPlaceOn(path, text, kStrictBase64), bytes);
    }
  }
}

TEST(Base64Paths, LargeDataEncodesAndDecodesAlike) {
  for (std::size_t size : {std::size_t{1} << 20, (std::size_t{1} << 20) + 7,
                           std::size_t{3} << 20}) {
    const std::string bytes = Counting(size, 7);
    const std::string text = EncodeOn(Base64Path::kScalar, bytes, 0);
    for (Base64Path path : VectorPaths()) {
      SCOPED_TRACE(std::string(Base64PathName(path)) + ", " +
                   std::to_string(size) + " bytes");
      ASSERT_EQ(EncodeOn(path, bytes, 3), text);
      ASSERT_EQ(EncodeInPlaceOn(path, bytes), text);
      ASSERT_EQ(DecodeOn(path, text, kLenientBase64, size, 5), bytes);
      ASSERT_EQ(DecodeInPlaceOn(path, text, kStrictBase64), bytes);
    }
    // The public functions take the chosen path.
    std::string appended;
    AppendBase64(appended, Bytes(bytes), bytes.size());
    ASSERT_EQ(appended, text);
    ASSERT_EQ(Base64Decode(text), bytes);
  }
}

// Each kind of character the fast paths must not take, put at every place
// of a text of several of the widest blocks, replacing a character or
// inserted before it.
TEST(Base64Paths, AnyUnusualCharacterAnywhereIsJudgedAlike) {
  const std::string text = Base64Encode(Counting(3 * 64 + 2, 3));
  const char kUnusual[] = {' ', '\n', '\r',   '\t',   '=',    '!',   '"',
                           '-', '_',  '.',    ':',    '@',    '[',   '`',
                           '{', '\0', '\x7F', '\x80', '\xAB', '\xFF'};
  for (char c : kUnusual) {
    for (std::size_t at = 0; at <= text.size(); ++at) {
      SCOPED_TRACE("character " +
                   std::to_string(static_cast<unsigned char>(c)) + " at " +
                   std::to_string(at));
      std::string inserted = text;
      inserted.insert(at, 1, c);
      ExpectSameVerdict(inserted);
      if (at < text.size()) {
        std::string replaced = text;
        replaced[at] = c;
        ExpectSameVerdict(replaced);
      }
    }
  }
}

// Line breaks every 64 or 76 characters (as in PEM and MIME), padding in
// all its forms, leftover bits, a character left over: the readers'
// rules, decided alike on every path.
TEST(Base64Paths, BlanksPaddingAndEndsAreJudgedAlike) {
  const std::string text = Base64Encode(Counting(1000, 5));
  for (std::size_t line : {std::size_t{64}, std::size_t{76}}) {
    std::string broken;
    for (std::size_t i = 0; i < text.size(); i += line) {
      broken += text.substr(i, line) + "\r\n";
    }
    ExpectSameVerdict(broken);
    EXPECT_EQ(Base64Decode(broken), Counting(1000, 5));
  }
  const std::string body = text.substr(0, 4 * 50);
  for (const char* end :
       {"",      "Zg",     "Zg=",   "Zg==",   "Zg===", "Zm8",  "Zm8=", "Zm8==",
        "Zh",    "Zh==",   "Zm9",   "Zm9=",   "Z",     "Z=",   "=",    "==",
        "Zm9v=", "Zm9v==", "Zg= =", "Zg==\n", " Zg",   "Zg=A", "Z=g="}) {
    SCOPED_TRACE(end);
    ExpectSameVerdict(body + end);
  }
}

// The rules themselves, on the scalar path (the others were held to it).
TEST(Base64Paths, TheTwoReadersRulesDiffer) {
  struct Case {
    const char* text;
    std::optional<std::string> lenient;
    std::optional<std::string> strict;
  };
  const Case kCases[] = {
      {"Zm9vYg==", "foob", "foob"},
      {"Zm9vYg", "foob", "foob"},
      {"Zm9vYg=", std::nullopt, "foob"},  // padding in part
      {"Zm9v==", std::nullopt, "foo"},    // padding after a whole group
      {"Zm9vYg===", std::nullopt, std::nullopt},
      {"Zm9v Yg==", "foob", std::nullopt},  // a blank
      {"Zm9vYg==\n", "foob", std::nullopt},
      {"Zm9vYh==", "foob", std::nullopt},  // leftover bits not zero
      {"Zm9vYmF=", "fooba", std::nullopt},
      {"Zm9vY", std::nullopt, std::nullopt},  // a character left over
      {"Zm=9v", std::nullopt, std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    EXPECT_EQ(DecodeOn(Base64Path::kScalar, text, kLenientBase64,
                       Base64DecodedCapacity(text.size())),
              c.lenient);
    EXPECT_EQ(DecodeOn(Base64Path::kScalar, text, kStrictBase64,
                       Base64DecodedCapacity(text.size())),
              c.strict);
  }
}

}  // namespace
}  // namespace wendrel::base
