// Text signatures through the library with the real Engine: every digest
// and algorithm form the Engine accepts, each signature checked by
// `openssl dgst -verify` on the certificate's public key, verified back
// through both verify exports, and refused once anything is changed.
#include <ostream>
#include <string>

#include "e2e_support.h"

namespace wendrel::e2e {
namespace {

// JSON-significant characters and a line break: the bytes signed must be
// the caller's, whatever the texts went through on the way.
constexpr char kText[] = "e2e text: \"quoted\" \\ back\\slash\nline\ttab {}";

// One spelling of a signature algorithm, with what openssl needs to check the result
// independently.
struct Algorithm {
  const char* name;
  const char* text;    // as given to the library
  const char* digest;  // openssl dgst's option
  const char* other;   // another digest's text, for a mismatch
  bool pss;
};

// Each row's other text keeps the row's padding and style of spelling and changes only the digest,
// so a refusal in the mismatch test comes from the digest alone.
const Algorithm kAlgorithms[] = {
    {"Sha1", "SHA1", "-sha1", "SHA256", false},
    {"Sha224", "SHA224", "-sha224", "SHA256", false},
    {"Sha256", "SHA256", "-sha256", "SHA1", false},
    {"Sha384", "SHA384", "-sha384", "SHA512", false},
    {"Sha512", "SHA512", "-sha512", "SHA384", false},
    {"LowerCase", "sha256", "-sha256", "sha384", false},
    {"Dashed", "SHA-384", "-sha384", "SHA-256", false},
    {"WithRsa", "SHA256withRSA", "-sha256", "SHA512withRSA", false},
    {"WithRsaEncryption", "sha512WithRSAEncryption", "-sha512",
     "sha256WithRSAEncryption", false},
    {"RsaPrefix", "RSA-SHA224", "-sha224", "RSA-SHA256", false},
    {"Pss256", "SHA256-PSS", "-sha256", "SHA384-PSS", true},
    {"PssWithRsa", "SHA512withRSAPSS", "-sha512", "SHA256withRSAPSS", true},
    {"PssPrefix", "RSA-PSS-SHA1", "-sha1", "RSA-PSS-SHA256", true},
};

// GoogleTest finds this by argument type and prints the algorithm text for a parameter, in place
// of its raw bytes.
void PrintTo(const Algorithm& algorithm, std::ostream* os) {
  *os << algorithm.text;
}

class TextSignatureTest : public E2eTest,
                          public ::testing::WithParamInterface<Algorithm> {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be looked
    // for before a certificate is loaded.
    if (!HasFatalFailure()) {
      LoadDefault();
    }
  }

  // Whether openssl accepts the signature (Base64) of the bytes.
  bool OpensslVerifies(const Algorithm& algorithm, const std::string& bytes,
                       const std::string& signature) {
    const std::string dir = NewFolder("dgst");
    WriteFile(dir + "/text", bytes);
    // openssl reads the signature as raw bytes, so the Base64 is undone first.
    WriteFile(dir + "/signature", UnBase64(signature));
    // Without options openssl expects PKCS #1 v1.5 padding. Salt length -1 stands for the digest's
    // length, so a SHA-256 PSS signature must carry a 32-byte salt.
    std::string options = algorithm.pss ? " -sigopt rsa_padding_mode:pss"
                                          " -sigopt rsa_pss_saltlen:-1"
                                        : "";
    CommandResult result =
        Shell(Openssl() + " dgst " + algorithm.digest + options + " -verify " +
              Quote(DefaultMaterial().publicKeyPath) + " -signature " +
              Quote(dir + "/signature") + " " + Quote(dir + "/text"));
    // The printed verdict and the exit status must agree before the status is taken as the answer.
    EXPECT_EQ(result.out.find("Verified OK") != std::string::npos,
              result.status == 0)
        << result.out << result.err;
    return result.status == 0;
  }

  // VerifyDigitalSignature's code, with VerifyDigitalSignatureEx's for the
  // certificate as PEM and as bare Base64 checked to agree with it.
  int32_t VerifyAll(const char* algorithm, const std::string& text,
                    const std::string& signature) {
    const int32_t code =
        api.VerifyDigitalSignature(algorithm, text.c_str(), signature.c_str());
    // Read before the Ex calls below, so that it belongs to the call above.
    EXPECT_EQ(api.GetLastErrorCode(), code);
    // Three texts of the same certificate, so the verdict must not depend on line endings or on
    // the PEM armour.
    const struct {
      const char* name;
      std::string text;
    } kCerts[] = {
        {"Ex with openssl's PEM", ReadFile(DefaultMaterial().certPemPath)},
        {"Ex with PEM and CR LF",
         Pem("CERTIFICATE", DefaultMaterial().signCert, "\r\n")},
        {"Ex with Base64", Base64(DefaultMaterial().signCert)},
    };
    for (const auto& cert : kCerts) {
      SCOPED_TRACE(cert.name);
      const int32_t ex = api.VerifyDigitalSignatureEx(
          algorithm, text.c_str(), signature.c_str(), cert.text.c_str());
      // The Ex export reports a refusal with a code of its own, so the two agree on success or
      // failure and not on the number.
      EXPECT_EQ(ex, code == 0 ? 0 : kVerifyExFailed);
    }
    return code;
  }
};

TEST_P(TextSignatureTest, OpensslVerifiesAndSoDoesTheLibrary) {
  const Algorithm& algorithm = GetParam();
  const std::string signature =
      Take(api.GenerateDigitalSignature(algorithm.text, kText));
  ASSERT_FALSE(signature.empty()) << LastError();
  EXPECT_EQ(api.GetLastErrorCode(), 0);
  // The signature must be Base64 on a single line.
  EXPECT_EQ(signature.find_first_of("\r\n"), std::string::npos);
  // openssl judges first with the public key alone, so the library's own verification is not the
  // only evidence.
  EXPECT_TRUE(OpensslVerifies(algorithm, kText, signature));
  EXPECT_EQ(VerifyAll(algorithm.text, kText, signature), 0) << LastError();
}

TEST_P(TextSignatureTest, AnyChangeIsRefused) {
  const Algorithm& algorithm = GetParam();
  const std::string signature =
      Take(api.GenerateDigitalSignature(algorithm.text, kText));
  ASSERT_FALSE(signature.empty()) << LastError();
  const std::string raw = UnBase64(signature);
  std::string flipped = raw;
  // Flips the lowest bit of the middle byte; the length stays the same, so only the value is
  // wrong.
  flipped[flipped.size() / 2] =
      static_cast<char>(flipped[flipped.size() / 2] ^ 0x01);
  std::string changedText = kText;
  // Replaces the closing brace, so the text changes without changing length.
  changedText.back() = '!';

  // Each row departs from the valid signing in one respect only. The shortened signature loses a
  // raw byte before encoding, so its Base64 is still well formed.
  const struct {
    const char* name;
    const char* algorithm;
    std::string text;
    std::string signature;
  } kChanges[] = {
      {"text changed", algorithm.text, changedText, signature},
      {"text extended", algorithm.text, std::string(kText) + " ", signature},
      {"signature bit flipped", algorithm.text, kText, Base64(flipped)},
      {"signature shortened", algorithm.text, kText,
       Base64(raw.substr(0, raw.size() - 1))},
      {"other digest named", algorithm.other, kText, signature},
  };
  for (const auto& change : kChanges) {
    SCOPED_TRACE(change.name);
    EXPECT_EQ(VerifyAll(change.algorithm, change.text, change.signature),
              kVerifyFailed);
    // This compares pointers, which works because the rows copy algorithm.text itself. The row
    // with the other digest is left out: openssl would be run with the right digest on an
    // unchanged text and signature, and would accept them.
    if (change.algorithm == algorithm.text) {
      EXPECT_FALSE(OpensslVerifies(algorithm, change.text, change.signature));
    }
  }
}

// The row names hold only letters and digits, as GoogleTest requires, while the algorithm texts
// may have dashes.
INSTANTIATE_TEST_SUITE_P(E2e, TextSignatureTest,
                         ::testing::ValuesIn(kAlgorithms),
                         [](const auto& p) { return p.param.name; });

// Loads no certificate in a SetUp of its own, so each test chooses when one is present.
class TextSignatureRefusalTest : public E2eTest {};

TEST_F(TextSignatureRefusalTest, DigestsTheEngineDoesNotKnowAreRefused) {
  LoadDefault();
  // A valid signature, so that the refusals to verify below are due to the algorithm's name and
  // not to a bad signature.
  const std::string good = Take(api.GenerateDigitalSignature("SHA256", kText));
  ASSERT_FALSE(good.empty()) << LastError();
  for (const char* algorithm : {"MD5", "SHA3-256", "SHA257", "RIPEMD160"}) {
    SCOPED_TRACE(algorithm);
    EXPECT_EQ(Take(api.GenerateDigitalSignature(algorithm, kText)), "");
    EXPECT_EQ(api.GetLastErrorCode(), kSignFailed);
    EXPECT_EQ(api.VerifyDigitalSignature(algorithm, kText, good.c_str()),
              kVerifyFailed);
  }
}

// The order matters: signing is tried before anything is loaded, then a signature is made with the
// certificate, which is unloaded again before verifying.
TEST_F(TextSignatureRefusalTest, NothingIsSignedWithoutALoadedCertificate) {
  EXPECT_EQ(Take(api.GenerateDigitalSignature("SHA256", kText)), "");
  EXPECT_EQ(api.GetLastErrorCode(), kNoCertID);
  // Verifying with a given certificate needs none loaded.
  LoadDefault();
  const std::string signature =
      Take(api.GenerateDigitalSignature("SHA256", kText));
  ASSERT_FALSE(signature.empty()) << LastError();
  api.UnloadUserKeyCert();
  // This export checks against the loaded certificate, so the same signature that Ex accepts below
  // with a certificate passed in gives kNoCertID here.
  EXPECT_EQ(api.VerifyDigitalSignature("SHA256", kText, signature.c_str()),
            kNoCertID);
  EXPECT_EQ(api.VerifyDigitalSignatureEx(
                "SHA256", kText, signature.c_str(),
                ReadFile(DefaultMaterial().certPemPath).c_str()),
            0)
      << LastError();
}

}  // namespace
}  // namespace wendrel::e2e
