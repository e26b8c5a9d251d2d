// The charsets of the caller's texts through the library and the real
// Engine: Korean texts signed and verified in either code page, the
// certificate's names returned in the chosen one, and a Korean password.
#include <ostream>
#include <string>

#include "e2e_support.h"
#include "support/long_text.h"
#include "wendrelPyx.h"

namespace wendrel::e2e {
namespace {

// "전자서명 본문입니다: 홍길동" in UTF-8.
constexpr char kKoreanText[] =
    "\xec\xa0\x84\xec\x9e\x90\xec\x84\x9c\xeb\xaa\x85 \xeb\xb3\xb8\xeb\xac\xb8"
    "\xec\x9e\x85\xeb\x8b\x88\xeb\x8b\xa4: "
    "\xed\x99\x8d\xea\xb8\xb8\xeb\x8f\x99";

struct Charsets {
  const char* name;
  const char* in;
  const char* out;
  bool inEucKr;
  bool outEucKr;
};

const Charsets kCharsets[] = {
    {"Utf8", "UTF-8", "UTF-8", false, false},
    {"EucKr", "EUC-KR", "EUC-KR", true, true},
    {"Utf8InEucKrOut", "utf8", "euc-kr", false, true},
    {"EucKrInUtf8Out", "EUCKR", "UTF8", true, false},
    {"UnknownNamesMeanUtf8", "x-unknown", "KS_C_5601", false, false},
};

void PrintTo(const Charsets& c, std::ostream* os) { *os << c.name; }

class CharsetTest : public E2eTest,
                    public ::testing::WithParamInterface<Charsets> {
 protected:
  std::string In(const std::string& utf8) const {
    return GetParam().inEucKr ? EucKr(utf8) : utf8;
  }
  std::string Out(const std::string& utf8) const {
    return GetParam().outEucKr ? EucKr(utf8) : utf8;
  }

  // openssl's reading of a value of the signing certificate, in UTF-8.
  static std::string X509Name(const char* option) {
    CommandResult result = Shell(Openssl() + " x509 -noout " + option +
                                 " -nameopt RFC2253,-esc_msb -in " +
                                 Quote(DefaultMaterial().certPemPath));
    EXPECT_EQ(result.status, 0) << result.err;
    std::string text = result.out.substr(result.out.find('=') + 1);
    while (!text.empty() && text.back() == '\n') {
      text.pop_back();
    }
    return text;
  }

  static bool OpensslVerifies(const std::string& bytes,
                              const std::string& signature) {
    const std::string dir = NewFolder("charset");
    WriteFile(dir + "/text", bytes);
    WriteFile(dir + "/signature", UnBase64(signature));
    return Shell(Openssl() + " dgst -sha256 -verify " +
                 Quote(DefaultMaterial().publicKeyPath) + " -signature " +
                 Quote(dir + "/signature") + " " + Quote(dir + "/text"))
               .status == 0;
  }
};

TEST_P(CharsetTest, NamesComeBackInTheOutputCharset) {
  const Charsets& c = GetParam();
  ASSERT_EQ(api.SetCharset(c.in, c.out), 0u) << LastError();
  LoadDefault();
  const std::string subject = X509Name("-subject");
  ASSERT_NE(subject.find("\xed\x99\x8d"), std::string::npos) << subject;
  EXPECT_EQ(Take(api.GetCertSubjectDN()), Out(subject));
  EXPECT_EQ(Take(api.GetCertInfomation("userDN")), Out(subject));
  EXPECT_EQ(Take(api.GetCertInfomation("issuerDN")), Out(X509Name("-issuer")));
  const std::string commonName = subject.substr(3, subject.find(',') - 3);
  EXPECT_EQ(Take(api.GetCertInfomation("username")),
            Out(commonName.substr(0, commonName.find('('))));
}

// The Engine signs the ANSI bytes of a text: the caller's UTF-8 text is
// signed as its EUC-KR bytes, so a signature made in one charset verifies in
// the other.
TEST_P(CharsetTest, KoreanTextIsSignedAsItsAnsiBytes) {
  const Charsets& c = GetParam();
  ASSERT_EQ(api.SetCharset(c.in, c.out), 0u) << LastError();
  LoadDefault();
  const std::string text = In(kKoreanText);
  const std::string signature =
      Take(api.GenerateDigitalSignature("SHA256", text.c_str()));
  ASSERT_FALSE(signature.empty()) << LastError();
  EXPECT_EQ(
      api.VerifyDigitalSignature("SHA256", text.c_str(), signature.c_str()), 0)
      << LastError();
  EXPECT_TRUE(OpensslVerifies(EucKr(kKoreanText), signature));
  EXPECT_FALSE(OpensslVerifies(kKoreanText, signature));

  // The same signature in the other charset, with the text in that one.
  const bool eucKr = !c.inEucKr;
  ASSERT_EQ(api.SetCharset(eucKr ? "EUC-KR" : "UTF-8", c.out), 0u);
  const std::string other = eucKr ? EucKr(kKoreanText) : kKoreanText;
  EXPECT_EQ(
      api.VerifyDigitalSignature("SHA256", other.c_str(), signature.c_str()), 0)
      << LastError();
  // ... but not with the bytes of the wrong code page: UTF-8 bytes taken as
  // EUC-KR are other characters, and EUC-KR bytes are not UTF-8 at all.
  EXPECT_EQ(
      api.VerifyDigitalSignature("SHA256", text.c_str(), signature.c_str()),
      eucKr ? kVerifyFailed : kInvalidArgument);
}

TEST_P(CharsetTest, KoreanSignedDataCarriesTheAnsiBytes) {
  const Charsets& c = GetParam();
  ASSERT_EQ(api.SetCharset(c.in, c.out), 0u) << LastError();
  LoadDefault();
  const std::string signedData =
      Take(api.GeneratePKCS7Signature(In(kKoreanText).c_str()));
  ASSERT_FALSE(signedData.empty()) << LastError();
  EXPECT_EQ(api.VerifyPKCS7Signature(signedData.c_str()), 0) << LastError();
  const std::string dir = NewFolder("charset-p7");
  WriteFile(dir + "/signed.der", UnBase64(signedData));
  CommandResult result =
      Shell(Openssl() + " cms -verify -noverify -binary -inform DER -in " +
            Quote(dir + "/signed.der") + " -out " + Quote(dir + "/content"));
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadFile(dir + "/content"), EucKr(kKoreanText));
}

// A key encrypted under the EUC-KR bytes of a Korean password opens with the
// password given in the input charset.
TEST_P(CharsetTest, KoreanPasswordIsGivenInTheInputCharset) {
  const Charsets& c = GetParam();
  const std::string password = "\xeb\xb9\x84\xeb\xb0\x80 pw";  // "비밀 pw"
  const Material& material = MaterialFor("--no-km", EucKr(password));
  ASSERT_FALSE(material.signCert.empty());
  ASSERT_EQ(api.SetCharset(c.in, c.out), 0u) << LastError();
  const std::string cert = Base64(material.signCert);
  const std::string key = Base64(material.signKey);
  EXPECT_FALSE(Take(api.LoadUserKeyCert(cert.c_str(), key.c_str(), "", "",
                                        In(password).c_str()))
                   .empty())
      << LastError();
  // The password in the other code page: UTF-8 bytes taken as EUC-KR are
  // a wrong password; EUC-KR bytes are not UTF-8 and never reach the Engine.
  const std::string wrong = c.inEucKr ? password : EucKr(password);
  EXPECT_EQ(Take(api.LoadUserKeyCert(cert.c_str(), key.c_str(), "", "",
                                     wrong.c_str())),
            "");
  EXPECT_EQ(api.GetLastErrorCode(),
            c.inEucKr ? kLoadFailed : kInvalidArgument);
}

// A character CP949 lacks used to become "?": a signature made for
// "똠방각하 ?" then verified for "똠방각하 😀" and "똠방각하 😃" alike.
TEST_F(E2eTest, TextsThatDoNotConvertAreNeitherSignedNorVerified) {
  ASSERT_EQ(api.SetCharset("UTF-8", "UTF-8"), 0u) << LastError();
  LoadDefault();
  const std::string base = "\xeb\x98\xa0\xeb\xb0\xa9\xea\xb0\x81\xed\x95\x98 ";
  const std::string question = base + "?";
  const std::string grinning = base + "\xf0\x9f\x98\x80";  // 😀
  const std::string smiling = base + "\xf0\x9f\x98\x83";   // 😃
  const std::string signature =
      Take(api.GenerateDigitalSignature("SHA256", question.c_str()));
  ASSERT_FALSE(signature.empty()) << LastError();
  for (const std::string& text : {grinning, smiling}) {
    EXPECT_EQ(Take(api.GenerateDigitalSignature("SHA256", text.c_str())), "");
    EXPECT_EQ(api.GetLastErrorCode(), kInvalidArgument);
    EXPECT_EQ(api.VerifyDigitalSignature("SHA256", text.c_str(),
                                         signature.c_str()),
              kInvalidArgument);
    EXPECT_EQ(Take(api.GeneratePKCS7Signature(text.c_str())), "");
    EXPECT_EQ(api.GetLastErrorCode(), kInvalidArgument);
  }
  // The CP949 bytes of the text that converts are what openssl checks
  // (똠 is one of CP949's own syllables, beyond EUC-KR).
  const std::string dir = NewFolder("unconvertible");
  WriteFile(dir + "/text", "\x8c\x63\xb9\xe6\xb0\xa2\xc7\xcf ?");
  WriteFile(dir + "/signature", UnBase64(signature));
  EXPECT_EQ(Shell(Openssl() + " dgst -sha256 -verify " +
                  Quote(DefaultMaterial().publicKeyPath) + " -signature " +
                  Quote(dir + "/signature") + " " + Quote(dir + "/text"))
                .status,
            0);
}

// The longest text accepted is signed; one byte more is refused.
TEST_F(E2eTest, TextLengthLimitIsEnforced) {
  ASSERT_EQ(api.SetCharset("UTF-8", "UTF-8"), 0u) << LastError();
  LoadDefault();
  wendrel::testing::LongText longest(WENDRELPYX_MAX_TEXT_BYTES);
  wendrel::testing::LongText tooLong(WENDRELPYX_MAX_TEXT_BYTES + 1);
  ASSERT_NE(longest.c_str(), nullptr);
  ASSERT_NE(tooLong.c_str(), nullptr);
  EXPECT_NE(Take(api.GenerateDigitalSignature("SHA256", longest.c_str())), "")
      << LastError();
  EXPECT_EQ(Take(api.GenerateDigitalSignature("SHA256", tooLong.c_str())), "");
  EXPECT_EQ(api.GetLastErrorCode(), kInvalidArgument);
}

INSTANTIATE_TEST_SUITE_P(E2e, CharsetTest, ::testing::ValuesIn(kCharsets),
                         [](const auto& p) { return p.param.name; });

}  // namespace
}  // namespace wendrel::e2e
