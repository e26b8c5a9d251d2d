// PKCS #7 signed data (ordinals 43 and 77), checked against `openssl cms`.
#include <gtest/gtest.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>

#include <string>

#include "core/errors.h"
#include "core/ossl_ptr.h"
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

// Bytes above 0x7F, control bytes and a CR LF pair: any conversion of character set or line ends
// on the way would change this content.
const std::string kContent =
    "\xC8\xAB\xB1\xE6\xB5\xBF \x01\x02 pkcs7 \r\n text";

std::string Openssl() { return ShellQuote(test::OpensslProgram()); }

// Each test gets the unencrypted key loaded afresh, with id_ naming it. If loading fails,
// GoogleTest skips the test's body but still calls TearDown, which then passes an empty id.
class Pkcs7 : public testing::Test {
 protected:
  void SetUp() override {
    const Material& m = plain();
    const char* id = ordinal_207(m.signCert.c_str(), m.signKey.c_str(), "", "",
                                 m.password.c_str());
    ASSERT_NE(id, nullptr) << Show(ordinal_67());
    id_ = id;
  }
  void TearDown() override { ordinal_4(id_.c_str()); }
  static const Material& plain() {
    return test::SharedMaterial("--format plain");
  }

  // The signature is taken out of the answer as Base64. On failure the test is marked as failed
  // and an empty text returned, so callers go on with empty data.
  std::string Sign(const std::string& text) {
    const char* a = ordinal_43("SignCert", text.c_str(), id_.c_str());
    const std::string signedData = Member(a, "generatePKCS7SignedData");
    EXPECT_FALSE(signedData.empty()) << a;
    return signedData;
  }

  // Returns 0 for signed data that verifies and otherwise the error code of the answer.
  uint32_t Verify(const std::string& signedData) {
    const char* a = ordinal_77(signedData.c_str());
    if (Member(a, "verifyPKCS7SignedData") == "true") {
      return 0;
    }
    // An answer that is neither "true" nor carries a code would return 0 and look like success to
    // the caller, so it is made a failure here.
    EXPECT_NE(ErrorCode(a), 0u) << a;
    return ErrorCode(a);
  }

  // Signed data made by `openssl <command> -sign` with `options`, Base64.
  std::string OpensslSigned(const std::string& command,
                            const std::string& options) {
    TempDir dir;
    test::WriteFile(dir / "data", kContent);
    std::string err;
    // -binary keeps OpenSSL from rewriting line ends in the content. The caller's options come
    // last and decide about digest, attributes, certificates and whether the content is enclosed:
    // without -nodetach it is left out.
    EXPECT_EQ(
        RunCommand(
            Openssl() + " " + command + " -sign -binary -in " +
                ShellQuote(dir / "data") + " -signer " +
                ShellQuote(test::CertPem(plain(), dir.path())) + " -inkey " +
                ShellQuote(test::PlainKeyPem(plain(), dir.path())) +
                " -outform DER -out " + ShellQuote(dir / "sd") + " " + options,
            nullptr, &err),
        0)
        << err;
    return test::Base64(test::ReadFile(dir / "sd"));
  }

  std::string id_;
};

TEST_F(Pkcs7, RoundTripAndOpensslVerifiesOurSignedData) {
  const std::string signedData = Sign(kContent);
  // The Engine's Base64 is one unbroken line.
  EXPECT_EQ(signedData.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(Verify(signedData), 0u);

  TempDir dir;
  test::WriteFile(dir / "sd", test::UnBase64(signedData));
  test::WriteFile(dir / "ca.pem", "");
  ASSERT_EQ(RunCommand(Openssl() + " x509 -inform DER -in " +
                       ShellQuote(plain().caCert) + " -out " +
                       ShellQuote(dir / "ca.pem")),
            0);
  std::string err;
  // -purpose any lifts OpenSSL's demand that the signer's certificate be fit for S/MIME, which is
  // not what is tested. The chain to the authority is still checked through -CAfile.
  ASSERT_EQ(RunCommand(Openssl() + " cms -verify -binary -inform DER -in " +
                           ShellQuote(dir / "sd") + " -CAfile " +
                           ShellQuote(dir / "ca.pem") + " -purpose any -out " +
                           ShellQuote(dir / "content"),
                       nullptr, &err),
            0)
      << err;
  EXPECT_EQ(test::ReadFile(dir / "content"), kContent);

  std::string printed;
  ASSERT_EQ(RunCommand(Openssl() + " cms -cmsout -print -inform DER -in " +
                           ShellQuote(dir / "sd"),
                       &printed),
            0);
  for (const char* part : {"pkcs7-signedData", "sha256", "contentType",
                           "messageDigest", "signingTime", "certificates:"}) {
    EXPECT_NE(printed.find(part), std::string::npos) << part;
  }
  // OpenSSL's own CMS signing adds this attribute unless told otherwise.
  EXPECT_EQ(printed.find("SMIMECapabilities"), std::string::npos);
}

// The content is framed into the encoding by hand: whatever its length
// (lengths in one to three octets, every remainder of the Base64 groups),
// the signed data is DER, which reads back and encodes to the same bytes,
// and carries the content exactly.
TEST_F(Pkcs7, FramedSignedDataIsDerAtEveryLengthBoundary) {
  // DER writes a length up to 127 in one octet. 128 becomes 81 80, 256 becomes 82 01 00 and 65536
  // becomes 83 01 00 00, so the sizes sit on both sides of each step. Enclosing structures pass
  // the same steps at somewhat smaller contents.
  for (std::size_t size : {1u, 2u, 3u, 4u, 127u, 128u, 129u, 255u, 256u, 257u,
                           65535u, 65536u, 65537u, 70001u}) {
    std::string content(size, 'x');
    for (std::size_t i = 0; i < size; ++i) {
      // The values run from 33 to 122 and so never include a zero byte, which would end the text
      // early, as it is passed as a C string.
      content[i] = static_cast<char>('!' + i % 90);
    }
    const std::string der = test::UnBase64(Sign(content));
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    UniquePtr<CMS_ContentInfo> cms(
        d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size())));
    ASSERT_NE(cms, nullptr) << size;
    // The decoder stops after one structure and leaves p there. Only if p is at the end were there
    // no stray bytes behind it.
    EXPECT_EQ(p,
              reinterpret_cast<const unsigned char*>(der.data()) + der.size())
        << size;
    unsigned char* again = nullptr;
    // With a null pointer as target, i2d allocates the buffer itself, and it has to be released
    // with OPENSSL_free.
    const int n = i2d_CMS_ContentInfo(cms.get(), &again);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(again),
                          static_cast<std::size_t>(n)),
              der)
        << size;
    OPENSSL_free(again);
    ASN1_OCTET_STRING** attached = CMS_get0_content(cms.get());
    // A null here would mean signed data without enclosed content.
    ASSERT_TRUE(attached != nullptr && *attached != nullptr) << size;
    EXPECT_EQ(
        std::string(
            reinterpret_cast<const char*>(ASN1_STRING_get0_data(*attached)),
            static_cast<std::size_t>(ASN1_STRING_length(*attached))),
        content)
        << size;
    EXPECT_EQ(Verify(test::Base64(der)), 0u) << size;
  }
}

TEST_F(Pkcs7, SignedDataOfOtherProducers) {
  struct Case {
    const char* name;
    const char* command;
    const char* options;
    uint32_t code;
  };
  // Without attributes the signature covers the content directly, otherwise the attributes with
  // the content's digest among them, and both must verify. Leaving out the certificates gives
  // well-formed data whose signer cannot be checked, hence a failed verification. Detached data
  // lacks the content itself and counts as invalid.
  const Case kCases[] = {
      {"cms with attributes", "cms", "-nodetach -md sha256", 0},
      {"cms without attributes", "cms", "-nodetach -noattr", 0},
      {"cms with SHA-1", "cms", "-nodetach -md sha1", 0},
      {"cms with SHA-512 and no attributes", "cms",
       "-nodetach -md sha512 -noattr", 0},
      {"smime (PKCS #7)", "smime", "-nodetach", 0},
      {"cms without certificates", "cms", "-nodetach -nocerts",
       err::kSignedDataVerifyFailed},
      {"detached", "cms", "", err::kSignedDataInvalid},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Verify(OpensslSigned(c.command, c.options)), c.code);
  }
}

TEST_F(Pkcs7, TamperedAndMalformedSignedData) {
  const std::string der = test::UnBase64(Sign("untouched content"));
  std::string tampered = der;
  const std::size_t at = tampered.find("untouched");
  ASSERT_NE(at, std::string::npos);
  // One letter changes its case and no length changes, so the structure still decodes and the
  // fault can only be found by the digest or signature.
  tampered[at] = 'U';
  // Ten bytes short, the data ends before the length in its outermost header is reached.
  std::string truncated = der.substr(0, der.size() - 10);
  struct Case {
    const char* name;
    std::string text;
    uint32_t code;
  };
  // The codes separate the stages: no input, text that is not Base64, bytes that are not signed
  // data, and signed data that does not verify. "AAAA" is good Base64 but decodes to just three
  // zero bytes.
  const Case kCases[] = {
      {"content changed", test::Base64(tampered), err::kSignedDataVerifyFailed},
      {"truncated", test::Base64(truncated), err::kSignedDataInvalid},
      {"trailing bytes", test::Base64(der + "x"), err::kSignedDataInvalid},
      {"a certificate", plain().signCert, err::kSignedDataInvalid},
      {"not Base64", "@@@", err::kInvalidBase64},
      {"tiny", "AAAA", err::kSignedDataInvalid},
      {"empty", "", err::kInvalidArgument},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Verify(c.text), c.code);
  }
  EXPECT_EQ(ErrorCode(ordinal_77(nullptr)), err::kInvalidArgument);
}

TEST_F(Pkcs7, ArmouredInputWithLineBreaks) {
  const std::string body = Sign(kContent);
  std::string pem = "-----BEGIN PKCS7-----\r\n";
  // Lines of 64 characters, the last one shorter where the length is no multiple: 130 characters
  // give 64, 64 and 2, as substr stops at the end of the text.
  for (std::size_t i = 0; i < body.size(); i += 64) {
    pem += body.substr(i, 64) + "\r\n";
  }
  pem += "-----END PKCS7-----\r\n";
  EXPECT_EQ(Verify(pem), 0u);
}

TEST_F(Pkcs7, SigningFailures) {
  // Each call has a single wrong argument, so the code returned can be tied to it: an unknown id,
  // a certificate type that is not accepted, empty content, and a null type.
  EXPECT_EQ(ErrorCode(ordinal_43("SignCert", "x", "nope")),
            err::kCertIdUnknown);
  EXPECT_EQ(ErrorCode(ordinal_43("KmCert", "x", id_.c_str())),
            err::kCertTypeUnknown);
  EXPECT_EQ(ErrorCode(ordinal_43("SignCert", "", id_.c_str())),
            err::kInvalidArgument);
  EXPECT_EQ(ErrorCode(ordinal_43(nullptr, "x", id_.c_str())),
            err::kInvalidArgument);
}

}  // namespace
}  // namespace qor
