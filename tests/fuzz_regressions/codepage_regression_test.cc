// Inputs the code page fuzzer found. glibc's CP949 converter refuses the
// sequence 0xA2E8 only after reading it, so its error points past the two
// bytes: at the end of a text nothing is left, and the conversion must not
// step past the end (it did, reading on through memory that is not the
// text's); before other text, the refused character is the 0xA2E8 and not
// the next one (which used to be replaced while 0xA2E8 vanished).
#include <gtest/gtest.h>

#include <string>

#include "common/encoding.h"
#include "support/library_fixture.h"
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

// 0xA2E8 is U+327E in KS X 1001, and glibc's CP949 lacks it: either is a
// right answer, the character itself or the default character, U+30FB on
// Linux and "?" on Windows, whose code page 949 lacks it too.
constexpr char kA2E8[] = "\xe3\x89\xbe";
const std::string kDefault = testing::kWindowsBuild ? "?" : "\xe3\x83\xbb";

struct Case {
  const char* name;
  std::string ansi;
  // The UTF-8 expected, with "@" where 0xA2E8 stood and "#" for the default
  // character in place of an invalid pair.
  std::string utf8;
};

const Case kCases[] = {
    {"alone", "\xa2\xe8", "@"},
    {"before ASCII", "\xa2\xe8x", "@x"},
    {"after ASCII", "a\xa2\xe8", "a@"},
    {"between Hangul", "\xb0\xa1\xa2\xe8\xb0\xa1", "\xea\xb0\x80@\xea\xb0\x80"},
    {"twice", "x\xa2\xe8\xa2\xe8y", "x@@y"},
    // The fuzzer's own input: 0xE9A2, an invalid pair 0xA280, 0x84C6, then
    // 0xA2E8 at the very end.
    {"fuzzer input", "\xe9\xa2\xa2\x80\x84\xc6\xa2\xe8",
     "\xe7\xaa\xaf#\xea\xbd\xbc@"},
};

std::string Expand(const std::string& utf8, const std::string& a2e8) {
  std::string out;
  for (char c : utf8) {
    if (c == '@') {
      out += a2e8;
    } else if (c == '#') {
      out += kDefault;
    } else {
      out += c;
    }
  }
  return out;
}

bool IsExpected(const std::string& actual, const Case& c) {
  return actual == Expand(c.utf8, kA2E8) || actual == Expand(c.utf8, kDefault);
}

TEST(CodePageRegressionTest, RefusedA2E8IsReplacedAndNothingElse) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string utf8 = AnsiToUtf8(c.ansi);
    EXPECT_TRUE(IsExpected(utf8, c))
        << "got " << Hex(utf8) << ", want " << Hex(Expand(c.utf8, kDefault));
  }
}

class CodePageAnswerRegressionTest : public testing::InitializedLibraryTest {};

// The same bytes in an Engine answer, handed to a caller who reads UTF-8.
TEST_F(CodePageAnswerRegressionTest, AnswerWithA2E8ReachesUtf8Callers) {
  ASSERT_EQ(api.SetCharset("EUC-KR", "UTF-8"), 0u);
  LoadStubCert();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string answer = "{\"generateSignatureData\":\"" + c.ansi + "\"}";
    engine.SetAnswer(38, answer.c_str());
    const std::string signature =
        Take(api.GenerateDigitalSignature("SHA256withRSA", "text"));
    ExpectCode(0);
    EXPECT_TRUE(IsExpected(signature, c))
        << "got " << Hex(signature) << ", want "
        << Hex(Expand(c.utf8, kDefault));
  }
}

}  // namespace
}  // namespace wendrel
