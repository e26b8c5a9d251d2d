// Armour and line-break removal.
#include "bridge/armour.h"

#include <gtest/gtest.h>

namespace wendrel {
namespace {

TEST(StripArmourTest, Table) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const Case kCases[] = {
      {"empty", "", ""},
      {"bare body", "MIIBbase64==", "MIIBbase64=="},
      {"certificate armour with LF",
       "-----BEGIN CERTIFICATE-----\nMIIB\nAAAA\n-----END CERTIFICATE-----\n",
       "MIIBAAAA"},
      {"CRLF and LF both vanish", "a\r\nb\nc", "abc"},
      {"lone CR stays", "a\rb", "a\rb"},
      {"text outside the armour stays, joined",
       "Header\n-----BEGIN CERTIFICATE-----\nBODY\n-----END CERTIFICATE-----",
       "HeaderBODY"},
      {"other labels keep their lines",
       "-----BEGIN PRIVATE KEY-----\nKEY\n-----END PRIVATE KEY-----\n",
       "-----BEGIN PRIVATE KEY-----KEY-----END PRIVATE KEY-----"},
      {"spaces and tabs stay", "a b\tc", "a b\tc"},
      {"both kinds, repeated",
       "-----BEGIN PKCS7-----\nP\n-----END PKCS7-----\n"
       "-----BEGIN CERTIFICATE-----\nC\n-----END CERTIFICATE-----\n"
       "-----BEGIN PKCS7-----\nQ\n-----END PKCS7-----",
       "PCQ"},
      {"an armour line broken across lines is joined first",
       "-----BEGIN CERT\nIFICATE-----\nX", "X"},
      // The first pass removes the inner CR LF and does not see the pair it
      // forms; the second removes the remaining LF.
      {"CR CR LF LF", "\r\r\n\n", "\r"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string text = c.in;
    StripArmour(text);
    EXPECT_EQ(text, c.out);
  }
}

TEST(StripArmourTest, PemWithCrLfEvery64Characters) {
  std::string body;
  for (int i = 0; i < 300; ++i) {
    body.push_back(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[i %
                                                                           64]);
  }
  std::string pem = "-----BEGIN PKCS7-----\r\n";
  for (size_t i = 0; i < body.size(); i += 64) {
    pem += body.substr(i, 64) + "\r\n";
  }
  pem += "-----END PKCS7-----\r\n";
  StripArmour(pem);
  EXPECT_EQ(pem, body);
}

TEST(ReplaceAllTest, Table) {
  struct Case {
    std::string text, from, to, out;
  };
  const Case kCases[] = {
      {"aaa", "", "x", "aaa"},
      {"abcabc", "b", "", "acac"},
      {"abab", "ab", "abab", "abababab"},  // replacement not searched again
      {"aabb", "ab", "", "ab"},            // a joined match is not found
      {"xyz", "q", "", "xyz"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text + " / " + c.from);
    std::string text = c.text;
    ReplaceAll(text, c.from, c.to);
    EXPECT_EQ(text, c.out);
  }
}

}  // namespace
}  // namespace wendrel
