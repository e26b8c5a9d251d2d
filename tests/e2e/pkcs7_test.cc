// PKCS #7 signed data through the library with the real Engine: what
// GeneratePKCS7Signature makes is accepted and read back by
// `openssl cms -verify`, carries what it should, and verifies through
// VerifyPKCS7Signature bare and as PEM; changed signed data is refused, and
// signed data that openssl makes verifies too.
#include <ostream>
#include <string>

#include "e2e_support.h"

namespace wendrel::e2e {
namespace {

// Whole lines are added until the text reaches 200 KiB (204800 bytes), so it ends just past that
// size on a line end. The running number makes each line differ, so a lost, repeated or swapped
// block shows up when the content is compared.
std::string LargeText() {
  std::string text;
  for (int i = 0; text.size() < 200 * 1024; ++i) {
    text += "line " + std::to_string(i) + ": \"signed\" \\ data\n";
  }
  return text;
}

// The text reaches the library through c_str(), so it must hold no NUL byte, and the byte-flipping
// test needs it to be non-empty. The name becomes part of the test's name, so it must be unique
// and made of letters, digits or underscores.
struct Content {
  const char* name;
  std::string text;
};

// The second pair of the EucKrBytes text begins with 0xb1, which cannot start a UTF-8 character,
// so code that took the text for UTF-8 and converted it could not return the same bytes.
const Content kContents[] = {
    {"Short", "e2e \"signed data\" \\ with\nlines"},
    {"EucKrBytes", "\xc8\xab\xb1\xe6\xb5\xbf \xbc\xad\xb8\xed"},
    {"Large", LargeText()},
};

// GoogleTest finds this function through the argument's namespace, so it has to stay in the
// namespace of Content. It makes reports show the short name instead of a dump of the object.
void PrintTo(const Content& content, std::ostream* os) { *os << content.name; }

class Pkcs7Test : public E2eTest,
                  public ::testing::WithParamInterface<Content> {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    // A fatal failure inside the base SetUp returns only from that function, so it has to be asked
    // for here before going on to load the certificate.
    if (!HasFatalFailure()) {
      LoadDefault();
    }
  }

  // Writes the signed data's DER into a new folder; returns its path.
  std::string WriteDer(const std::string& base64) {
    const std::string path = NewFolder("p7") + "/signed.der";
    WriteFile(path, UnBase64(base64));
    return path;
  }
};

TEST_P(Pkcs7Test, OpensslVerifiesAndReadsTheContentBack) {
  const std::string& text = GetParam().text;
  const std::string signedData = Take(api.GeneratePKCS7Signature(text.c_str()));
  ASSERT_FALSE(signedData.empty()) << LastError();
  // The answer is bare Base64 on a single line: no line breaks, and no dash as a PEM boundary
  // would have.
  EXPECT_EQ(signedData.find_first_of("\r\n-"), std::string::npos);
  const std::string der = WriteDer(signedData);
  // With -noverify openssl skips the signer's certificate chain but still checks the signature and
  // digest; with -CAfile the chain must lead to the test CA as well.
  const struct {
    const char* name;
    std::string trust;
  } kTrusts[] = {
      {"without a chain check", " -noverify"},
      {"with the CA", " -CAfile " + Quote(DefaultMaterial().caPemPath)},
  };
  for (const auto& trust : kTrusts) {
    SCOPED_TRACE(trust.name);
    const std::string out = der + ".content";
    CommandResult result =
        Shell(Openssl() + " cms -verify -binary -inform DER -in " + Quote(der) +
              trust.trust + " -out " + Quote(out));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFile(out), text);
  }
}

TEST_P(Pkcs7Test, CarriesSha256SignedAttributesAndTheSignerCertificate) {
  const std::string signedData =
      Take(api.GeneratePKCS7Signature(GetParam().text.c_str()));
  ASSERT_FALSE(signedData.empty()) << LastError();
  CommandResult printed =
      Shell(Openssl() + " cms -cmsout -print -noout -inform DER -in " +
            Quote(WriteDer(signedData)));
  ASSERT_EQ(printed.status, 0) << printed.err;
  // These strings follow the wording of openssl's structure printout. The three "object" entries
  // are signed attributes, so they appear only if the signature was made with them.
  for (const char* part :
       {"contentType: pkcs7-signedData", "eContentType: pkcs7-data",
        "algorithm: sha256 (2.16.840.1.101.3.4.2.1)",
        "object: contentType (1.2.840.113549.1.9.3)",
        "object: messageDigest (1.2.840.113549.1.9.4)",
        "object: signingTime (1.2.840.113549.1.9.5)"}) {
    EXPECT_NE(printed.out.find(part), std::string::npos) << part;
  }
  // The signer's certificate is inside.
  CommandResult certs =
      Shell(Openssl() + " pkcs7 -inform DER -print_certs -in " +
            Quote(WriteDer(signedData)));
  EXPECT_EQ(certs.status, 0) << certs.err;
  // The certificate is compared as text, so the PEM file must have the same line width and line
  // ends that openssl prints.
  EXPECT_NE(certs.out.find(ReadFile(DefaultMaterial().certPemPath)),
            std::string::npos)
      << certs.out;
}

TEST_P(Pkcs7Test, VerifiesBareAndAsPem) {
  const std::string signedData =
      Take(api.GeneratePKCS7Signature(GetParam().text.c_str()));
  ASSERT_FALSE(signedData.empty()) << LastError();
  const std::string der = UnBase64(signedData);
  const struct {
    const char* name;
    std::string text;
  } kForms[] = {
      {"bare", signedData},
      {"PEM with CR LF", Pem("PKCS7", der, "\r\n")},
      {"PEM with LF", Pem("PKCS7", der, "\n")},
  };
  for (const auto& form : kForms) {
    SCOPED_TRACE(form.name);
    EXPECT_EQ(api.VerifyPKCS7Signature(form.text.c_str()), 0) << LastError();
    EXPECT_EQ(api.GetLastErrorCode(), 0);
  }
}

TEST_P(Pkcs7Test, ChangedSignedDataIsRefused) {
  const std::string& text = GetParam().text;
  const std::string signedData = Take(api.GeneratePKCS7Signature(text.c_str()));
  ASSERT_FALSE(signedData.empty()) << LastError();
  const std::string der = UnBase64(signedData);
  // The text is searched for byte by byte in the DER, which works only while the content is stored
  // as one unbroken run. Splitting it into several octet strings would make the search fail for
  // the large text.
  const size_t content = der.find(text);
  ASSERT_NE(content, std::string::npos);

  // Flipping one bit keeps every length in the DER as it was, so the structure still parses and
  // only a value differs: the first byte of "Short", 'e' (0x65), becomes 'E' (0x45).
  auto flip = [&](size_t at) {
    std::string changed = der;
    changed[at] = static_cast<char>(changed[at] ^ 0x20);
    return changed;
  };
  // The last byte of the DER belongs to the signature because the signer's entry comes last and
  // ends with it. Cutting one byte leaves the outer length claiming more than is there.
  const struct {
    const char* name;
    std::string der;
    bool opensslRefuses;  // openssl ignores trailing bytes
  } kChanges[] = {
      {"first content byte", flip(content), true},
      {"last content byte", flip(content + text.size() - 1), true},
      {"last signature byte", flip(der.size() - 1), true},
      {"cut short", der.substr(0, der.size() - 1), true},
      {"trailing byte", der + '\0', false},
  };
  for (const auto& change : kChanges) {
    SCOPED_TRACE(change.name);
    const std::string path = NewFolder("p7") + "/changed.der";
    WriteFile(path, change.der);
    // The changed DER travels as Base64, so the appended zero byte does not end the C string
    // early.
    EXPECT_EQ(api.VerifyPKCS7Signature(Base64(change.der).c_str()),
              kVerifyFailed);
    EXPECT_EQ(api.GetLastErrorCode(), kVerifyFailed);
    // For the trailing byte only the library's refusal is checked. Elsewhere -noverify rules out
    // the chain as the reason for openssl's refusal.
    if (change.opensslRefuses) {
      EXPECT_NE(Shell(Openssl() +
                      " cms -verify -noverify -binary -inform DER "
                      "-in " +
                      Quote(path) + " -out /dev/null")
                    .status,
                0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(E2e, Pkcs7Test, ::testing::ValuesIn(kContents),
                         [](const auto& p) { return p.param.name; });

// Signed data that openssl makes with the user's key.
class ForeignPkcs7Test : public E2eTest {};

TEST_F(ForeignPkcs7Test, OpensslSignedDataVerifies) {
  // The plain key format lets openssl read the key file without a password.
  const Material& material = MaterialFor("--no-km --format plain");
  ASSERT_FALSE(material.signCert.empty());
  const std::string dir = NewFolder("foreign");
  WriteFile(dir + "/text", "signed by openssl \"cms\"\n");
  ASSERT_EQ(Shell(Openssl() + " pkey -inform DER -in " +
                  Quote(material.folder + "/signPri.key") + " -out " +
                  Quote(dir + "/key.pem"))
                .status,
            0);
  const std::string signer = " -signer " + Quote(material.certPemPath) +
                             " -inkey " + Quote(dir + "/key.pem") + " -in " +
                             Quote(dir + "/text");
  // With -nodetach the content is placed inside the signed data, which is all the verify call
  // receives. With -noattr the signature covers the content directly; otherwise it covers the
  // signed attributes, which hold the content's digest.
  const struct {
    const char* name;
    std::string command;
  } kProducers[] = {
      {"CMS with signed attributes",
       " cms -sign -md sha256 -nodetach -binary -outform DER" + signer},
      {"CMS without signed attributes",
       " cms -sign -md sha256 -noattr -nodetach -binary -outform DER" + signer},
      {"PKCS #7 with SHA-1",
       " smime -sign -md sha1 -nodetach -binary "
       "-outform DER" +
           signer},
      {"PKCS #7 without signed attributes",
       " smime -sign -md sha512 -noattr -nodetach -binary -outform DER" +
           signer},
  };
  for (const auto& producer : kProducers) {
    SCOPED_TRACE(producer.name);
    const std::string out = dir + "/signed.der";
    CommandResult made =
        Shell(Openssl() + producer.command + " -out " + Quote(out));
    // Each round writes the same output file, so a failed command must stop the test here, or the
    // previous producer's data would be verified again.
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string der = ReadFile(out);
    EXPECT_EQ(api.VerifyPKCS7Signature(Base64(der).c_str()), 0) << LastError();
    EXPECT_EQ(api.VerifyPKCS7Signature(Pem("PKCS7", der, "\r\n").c_str()), 0)
        << LastError();
  }
}

}  // namespace
}  // namespace wendrel::e2e
