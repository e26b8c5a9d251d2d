// Text signatures (ordinals 38, 39, 40), checked with `openssl dgst`.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/errors.h"
#include "engine_test_support.h"
#include "entries/entries.h"

namespace qor {
namespace {

using test::ErrorCode;
using test::Material;
using test::Member;
using test::RunCommand;
using test::ShellQuote;
using test::Show;
using test::TempDir;

// Loads both key pairs once per suite and shares the resulting id among its tests. EveryDigest
// inherits the static setup and teardown, so it loads and releases an id of its own run.
class Signatures : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const Material& m = test::SharedMaterial();
    const char* id =
        ordinal_207(m.signCert.c_str(), m.signKey.c_str(), m.kmCert.c_str(),
                    m.kmKey.c_str(), m.password.c_str());
    ASSERT_NE(id, nullptr) << Show(ordinal_67());
    // The id is copied to the heap because the returned text may be replaced by the next call,
    // while the tests need the id until teardown.
    id_ = new std::string(id);
  }
  static void TearDownTestSuite() {
    // Still null when the assertion in the setup stopped it before the id was stored.
    if (id_ != nullptr) {
      ordinal_4(id_->c_str());
    }
    delete id_;
    // Reset so that another suite using the same static member does not start with a dangling
    // pointer.
    id_ = nullptr;
  }
  const Material& m() { return test::SharedMaterial(); }
  const char* id() { return id_->c_str(); }

  static std::string* id_;
};
std::string* Signatures::id_ = nullptr;

// Korean text in CP949, as the library hands it over.
const std::string kText = "\xC8\xAB\xB1\xE6\xB5\xBF signs 123\n";

// The algorithm is the spelling handed to the ordinals and opensslDigest is the option name for
// the command line. With pss set, the command also gets the padding options.
struct DigestCase {
  const char* algorithm;
  const char* opensslDigest;
  bool pss;
};

class EveryDigest : public Signatures,
                    public testing::WithParamInterface<DigestCase> {};

// Checks each signature three ways: by the loaded id (39), by a bare certificate (40) and by the
// openssl program, so an error shared by signing and verifying in the library would still show.
TEST_P(EveryDigest, SignVerifyAndOpensslAgrees) {
  const DigestCase& c = GetParam();
  const char* s = ordinal_38("SignCert", kText.c_str(), c.algorithm, id());
  const std::string sig = Member(s, "generateSignatureData");
  ASSERT_FALSE(sig.empty()) << s;
  // The Base64 has to be a single line. A line break inside it would also make UnBase64 below fail
  // and return nothing.
  EXPECT_EQ(sig.find_first_of("\r\n"), std::string::npos);

  const char* v =
      ordinal_39("SignCert", sig.c_str(), kText.c_str(), c.algorithm, id());
  EXPECT_EQ(Member(v, "verifySignatureData"), "true") << v;
  v = ordinal_40("", sig.c_str(), kText.c_str(), c.algorithm,
                 m().signCert.c_str());
  EXPECT_EQ(Member(v, "verifySignatureDataEx"), "true") << v;

  TempDir dir;
  test::WriteFile(dir / "data", kText);
  // The dgst command reads raw signature bytes, so the Base64 is decoded first.
  test::WriteFile(dir / "sig", test::UnBase64(sig));
  std::string options = std::string(" -") + c.opensslDigest;
  if (c.pss) {
    // A salt length of -1 means the length of the digest, 32 bytes for SHA-256 and 64 for SHA-512,
    // so this also pins the salt length the library uses.
    options += " -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:-1";
  }
  std::string out;
  std::string err;
  EXPECT_EQ(
      RunCommand(
          ShellQuote(test::OpensslProgram()) + " dgst" + options + " -verify " +
              ShellQuote(test::PublicKeyPem(m(), dir.path())) + " -signature " +
              ShellQuote(dir / "sig") + " " + ShellQuote(dir / "data"),
          &out, &err),
      0)
      << out << err;
  EXPECT_EQ(out, "Verified OK\n");

  // A changed text or signature is an error answer, never "false".
  const std::string other = kText + ".";
  EXPECT_EQ(ErrorCode(ordinal_39("SignCert", sig.c_str(), other.c_str(),
                                 c.algorithm, id())),
            err::kSignatureInvalid);
  EXPECT_EQ(ErrorCode(ordinal_40("SignCert", sig.c_str(), other.c_str(),
                                 c.algorithm, m().signCert.c_str())),
            err::kSignatureInvalid);
  std::string flipped = test::UnBase64(sig);
  // Flips one bit in the middle and keeps the length, so the refusal has to come from the
  // signature check and not from a wrong size.
  flipped[flipped.size() / 2] ^= 1;
  const std::string bad = test::Base64(flipped);
  EXPECT_EQ(ErrorCode(ordinal_39("SignCert", bad.c_str(), kText.c_str(),
                                 c.algorithm, id())),
            err::kSignatureInvalid);
}

INSTANTIATE_TEST_SUITE_P(
    Digests, EveryDigest,
    testing::Values(DigestCase{"SHA1", "sha1", false},
                    DigestCase{"sha224", "sha224", false},
                    DigestCase{"Sha256", "sha256", false},
                    DigestCase{"SHA384", "sha384", false},
                    DigestCase{"sha512", "sha512", false},
                    DigestCase{"SHA256-PSS", "sha256", true},
                    DigestCase{"RSA-PSS-SHA512", "sha512", true}),
    [](const testing::TestParamInfo<DigestCase>& p) {
      // Test names may hold just letters, digits and underscores, so "RSA-PSS-SHA512" becomes
      // "RSA_PSS_SHA512". The results must also differ from each other, so a new row needs a
      // spelling of its own.
      std::string name = p.param.algorithm;
      for (char& ch : name) {
        if (ch == '-') {
          ch = '_';
        }
      }
      return name;
    });

// Case, hyphens, underscores and the common "with" forms are accepted. A bare family name, another
// digest family or trailing text must be refused as an unknown algorithm, so matching on a prefix
// would fail here.
TEST_F(Signatures, AlgorithmSpellings) {
  struct Case {
    const char* algorithm;
    bool accepted;
  };
  const Case kCases[] = {
      {"SHA-256", true},       {"sha256WithRSAEncryption", true},
      {"SHA256withRSA", true}, {"RSA-SHA256", true},
      {"sha_384", true},       {"SHA256withRSAPSS", true},
      {"MD5", false},          {"SHA3-256", false},
      {"SHA", false},          {"SHA256 extra", false},
      {"RSA", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.algorithm);
    const char* s = ordinal_38("SignCert", "x", c.algorithm, id());
    if (c.accepted) {
      EXPECT_FALSE(Member(s, "generateSignatureData").empty()) << s;
    } else {
      EXPECT_EQ(ErrorCode(s), err::kAlgorithmUnknown) << s;
    }
  }
}

// PKCS #1 v1.5 signing uses no random salt, so equal bytes show that "SHA256" and "sha-256" select
// the same algorithm. The comparison would not work for PSS.
TEST_F(Signatures, PkcsOneSignaturesAreDeterministicAndDigestBound) {
  const std::string a = Member(ordinal_38("SignCert", "abc", "SHA256", id()),
                               "generateSignatureData");
  const std::string b = Member(ordinal_38("SignCert", "abc", "sha-256", id()),
                               "generateSignatureData");
  EXPECT_EQ(a, b);
  // A SHA-256 signature does not pass as SHA-512.
  EXPECT_EQ(ErrorCode(ordinal_39("SignCert", a.c_str(), "abc", "SHA512", id())),
            err::kSignatureInvalid);
}

// The type "KmCert" must select the second loaded pair. Passing under kmCert and failing under
// signCert shows that the signature was not made with the signing key.
TEST_F(Signatures, KeyManagementKeySignsToo) {
  const char* s = ordinal_38("KmCert", "abc", "SHA256", id());
  const std::string sig = Member(s, "generateSignatureData");
  ASSERT_FALSE(sig.empty()) << s;
  EXPECT_EQ(
      Member(ordinal_40("", sig.c_str(), "abc", "SHA256", m().kmCert.c_str()),
             "verifySignatureDataEx"),
      "true");
  EXPECT_EQ(ErrorCode(ordinal_40("", sig.c_str(), "abc", "SHA256",
                                 m().signCert.c_str())),
            err::kSignatureInvalid);
}

TEST_F(Signatures, Failures) {
  const std::string sig = Member(ordinal_38("SignCert", "abc", "SHA256", id()),
                                 "generateSignatureData");
  // Points into the test's own copy of the signature, so it stays valid while the calls below
  // replace the library's answers.
  const char* s = sig.c_str();
  // Calls, not answers: each answer is read before the next call replaces it.
  struct Case {
    const char* name;
    std::function<const char*()> call;
    uint32_t code;
  };
  // "AAAA" is valid Base64 for three zero bytes, so as a signature it gets past decoding and fails
  // in verification, while "%%%" stops at the decoding. For a certificate both kinds of bad text
  // give the same code.
  const Case kCases[] = {
      {"unknown id",
       [&] { return ordinal_38("SignCert", "abc", "SHA256", "feed"); },
       err::kCertIdUnknown},
      {"unknown type",
       [&] { return ordinal_38("EncCert", "abc", "SHA256", id()); },
       err::kCertTypeUnknown},
      {"empty text", [&] { return ordinal_38("SignCert", "", "SHA256", id()); },
       err::kInvalidArgument},
      {"signature not Base64",
       [&] { return ordinal_39("SignCert", "%%%", "abc", "SHA256", id()); },
       err::kInvalidBase64},
      {"empty signature",
       [&] { return ordinal_39("SignCert", "", "abc", "SHA256", id()); },
       err::kInvalidArgument},
      {"short signature",
       [&] { return ordinal_39("SignCert", "AAAA", "abc", "SHA256", id()); },
       err::kSignatureInvalid},
      {"unknown id on verify",
       [&] { return ordinal_39("SignCert", s, "abc", "SHA256", "00"); },
       err::kCertIdUnknown},
      {"certificate garbage",
       [&] { return ordinal_40("", s, "abc", "SHA256", "AAAA"); },
       err::kCertificateInvalid},
      {"certificate not Base64",
       [&] { return ordinal_40("", s, "abc", "SHA256", "*"); },
       err::kCertificateInvalid},
      {"unknown algorithm on verify",
       [&] { return ordinal_40("", s, "abc", "MD2", m().signCert.c_str()); },
       err::kAlgorithmUnknown},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The call runs here, inside the loop, and its answer is checked before the next row runs.
    const char* answer = c.call();
    EXPECT_EQ(ErrorCode(answer), c.code) << Show(answer);
  }
}

TEST_F(Signatures, ArmouredCertificateForOrdinal40) {
  const std::string sig = Member(ordinal_38("SignCert", "abc", "SHA256", id()),
                                 "generateSignatureData");
  // The signCert text has no line breaks, so the armour holds one long line instead of the usual
  // 64-character lines, with CRLF endings around it.
  const std::string pem = "-----BEGIN CERTIFICATE-----\r\n" + m().signCert +
                          "\r\n-----END CERTIFICATE-----\r\n";
  EXPECT_EQ(
      Member(ordinal_40("SignCert", sig.c_str(), "abc", "SHA256", pem.c_str()),
             "verifySignatureDataEx"),
      "true");
}

// Not a fixture test, so it loads the signing pair itself, without the key management pair, and
// hands the id to ordinal 4 at the end.
TEST(SignaturesLarge, MegabyteTexts) {
  const Material& m = test::SharedMaterial();
  const char* id = ordinal_207(m.signCert.c_str(), m.signKey.c_str(), "", "",
                               m.password.c_str());
  ASSERT_NE(id, nullptr);
  const std::string loaded = id;
  // 8,388,608 bytes, passed whole to both signing and verifying.
  const std::string text(8 << 20, 'k');
  const std::string sig =
      Member(ordinal_38("SignCert", text.c_str(), "SHA256", loaded.c_str()),
             "generateSignatureData");
  ASSERT_FALSE(sig.empty());
  EXPECT_EQ(Member(ordinal_39("SignCert", sig.c_str(), text.c_str(), "SHA256",
                              loaded.c_str()),
                   "verifySignatureData"),
            "true");
  ordinal_4(loaded.c_str());
}

}  // namespace
}  // namespace qor
