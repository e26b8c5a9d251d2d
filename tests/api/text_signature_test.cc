// Signing and verifying texts through the exports.
#include "support/library_fixture.h"

namespace wendrel::testing {
namespace {

// Checks signing and verification of texts against a stub Engine, where ordinal 38 signs, 39
// verifies with the loaded certificate and 40 verifies with one the caller passes. The fixture
// loads the stub certificate, then drops the calls made so far, so that each test counts only its
// own. Tests set canned answers where needed, call an export, and compare its result, the last
// error code, the line on stdout and the arguments the Engine received.
class TextSignatureTest : public InitializedLibraryTest {
 protected:
  void SetUp() override {
    InitializedLibraryTest::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function, so the certificate load has to
    // be skipped explicitly.
    if (!HasFatalFailure()) {
      LoadStubCert();
      engine.ClearCalls();
    }
  }
};

TEST_F(TextSignatureTest, SignSendsTheRequestAndReturnsTheSignature) {
  EXPECT_EQ(Take(api.GenerateDigitalSignature("SHA256", "hello")),
            "U0lHTkFUVVJF");
  ExpectCode(0);
  // The certificate travels as its Engine id, not as its content, and the text comes before the
  // algorithm.
  EXPECT_EQ(engine.Args(38, 0),
            (std::vector<std::optional<std::string>>{
                "SignCert", "hello", "SHA256", "stub-cert-id"}));
  // Asked first whether the Engine still holds the certificate.
  EXPECT_EQ(engine.LastArg(5, 0), "stub-cert-id");
}

// An empty algorithm is not a missing argument: it passes the null check and is answered by the
// wrapper in front of the Engine, so the code is 3101 with a line on stdout, yet ordinal 38 is
// never called.
TEST_F(TextSignatureTest, SignFailureWritesTheLabelAndTheAnswer) {
  std::string out = CaptureStdout(
      [&] { EXPECT_EQ(api.GenerateDigitalSignature("", "hello"), nullptr); });
  ExpectCode(3101);
  EXPECT_EQ(out,
            "GenerateDigitalSignature : {\"ERROR_CODE\" : \"341901312\","
            "\"ERROR_MESSAGE\" : \"[GenerateSignatureData] algorithm is "
            "empty.\"}\n");
  EXPECT_EQ(engine.CallCount(38), 0);
}

TEST_F(TextSignatureTest, NullAnswerLineHasNothingAfterTheLabel) {
  engine.SetAnswer(38, nullptr);
  engine.SetAnswer(67, nullptr);
  std::string out = CaptureStdout(
      [&] { EXPECT_EQ(api.GenerateDigitalSignature("SHA256", "t"), nullptr); });
  EXPECT_EQ(out, "GenerateDigitalSignature : \n");
}

TEST_F(TextSignatureTest, SignNeedsACertificateTheEngineStillHolds) {
  // An answer without the expected content from ordinal 5 means the Engine no longer holds the
  // certificate, although the library still has it loaded.
  engine.SetAnswer(5, "{}");
  EXPECT_EQ(api.GenerateDigitalSignature("SHA256", "t"), nullptr);
  ExpectCode(1070);
  EXPECT_EQ(api.VerifyDigitalSignature("SHA256", "t", "s"), 1070);
  EXPECT_EQ(engine.CallCount(38) + engine.CallCount(39), 0);
  // Puts the default answer back, so that the second half fails because of the unload alone.
  engine.ClearAnswer(5);
  api.UnloadUserKeyCert();
  engine.ClearCalls();
  EXPECT_EQ(api.GenerateDigitalSignature("SHA256", "t"), nullptr);
  ExpectCode(1070);
  EXPECT_EQ(api.VerifyDigitalSignature("SHA256", "t", "s"), 1070);
  // With nothing loaded there is no id to ask about, so not even ordinal 5 is called.
  EXPECT_EQ(engine.TotalCalls(), 0);
  // The Ex form needs no loaded certificate.
  EXPECT_EQ(api.VerifyDigitalSignatureEx("SHA256", "t", "s", "CERT"), 0);
}

TEST_F(TextSignatureTest, VerificationVerdicts) {
  struct Case {
    const char* answer;
    int32_t plain;  // VerifyDigitalSignature
    int32_t ex;     // VerifyDigitalSignatureEx
  };
  // Each verdict row carries the members of both exports, so one text can answer ordinals 39 and
  // 40. An answer that lacks the member, or is not JSON at all, counts as a failed verification.
  const Case kCases[] = {
      {"{\"verifySignatureData\":\"true\",\"verifySignatureDataEx\":\"true\"}",
       0, 0},
      {"{\"verifySignatureData\":\"yes\",\"verifySignatureDataEx\":\"yes\"}", 0,
       0},
      // A refusal is never a success.
      {"{\"verifySignatureData\":\"false\",\"verifySignatureDataEx\":"
       "\"false\"}",
       3102, 3103},
      {"{\"verifySignatureData\":false,\"verifySignatureDataEx\":false}", 3102,
       3103},
      {"{\"verifySignatureData\":\"FALSE\",\"verifySignatureDataEx\":"
       "\"FALSE\"}",
       0, 0},
      {"{\"ERROR_CODE\":\"1\",\"ERROR_MESSAGE\":\"bad\"}", 3102, 3103},
      {"not json", 3102, 3103},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.answer);
    engine.SetAnswer(39, c.answer);
    engine.SetAnswer(40, c.answer);
    std::string out = CaptureStdout([&] {
      EXPECT_EQ(api.VerifyDigitalSignature("SHA256", "t", "s"), c.plain);
      ExpectCode(c.plain);
      EXPECT_EQ(api.VerifyDigitalSignatureEx("SHA256", "t", "s", "C"), c.ex);
      ExpectCode(c.ex);
    });
    // A successful verification writes nothing. Failures add their lines in call order, the plain
    // form before the Ex form.
    std::string expected;
    if (c.plain != 0) {
      expected += std::string("VerifyDigitalSignature : ") + c.answer + "\n";
    }
    if (c.ex != 0) {
      expected += std::string("VerifyDigitalSignatureEx : ") + c.answer + "\n";
    }
    EXPECT_EQ(out, expected);
  }
  // The last call was the Ex form on the "not json" row, so this is the message of 3103.
  EXPECT_EQ(LastMessage(), EucKr("전자서명 검증에 실패하였습니다."));
}

TEST_F(TextSignatureTest, VerifyExSendsTheCertificateBodyOnOneLine) {
  EXPECT_EQ(api.VerifyDigitalSignatureEx(
                "SHA256", "t", "sig",
                "-----BEGIN CERTIFICATE-----\r\nQUJD\r\nREVG\r\n-----END "
                "CERTIFICATE-----\r\n"),
            0);
  // The armour lines and every line break are gone, and the two body lines "QUJD" and "REVG" are
  // joined. Here the signature precedes the text.
  EXPECT_EQ(engine.Args(40, 0),
            (std::vector<std::optional<std::string>>{"SignCert", "sig", "t",
                                                     "SHA256", "QUJDREVG"}));
  // A certificate that is only armour is empty once stripped.
  std::string out = CaptureStdout([&] {
    EXPECT_EQ(api.VerifyDigitalSignatureEx(
                  "SHA256", "t", "sig",
                  "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n"),
              3103);
  });
  EXPECT_NE(out.find("[VerifySignatureDataEx] certPem is empty."),
            std::string::npos);
}

TEST_F(TextSignatureTest, NullArgumentsComeFirst) {
  EXPECT_EQ(api.GenerateDigitalSignature("SHA256", nullptr), nullptr);
  ExpectCode(1050);
  EXPECT_EQ(api.VerifyDigitalSignature("SHA256", "t", nullptr), 1050);
  EXPECT_EQ(api.VerifyDigitalSignatureEx("SHA256", "t", "s", nullptr), 1050);
  // Not even ordinal 5 was asked, so the null check runs before the check of the loaded
  // certificate.
  EXPECT_EQ(engine.TotalCalls(), 0);
}

TEST_F(TextSignatureTest, UtfEightCallerTextReachesTheEngineAsAnsi) {
  ASSERT_EQ(api.SetCharset("UTF-8", "UTF-8"), 0u);
  engine.ClearCalls();
  Take(api.GenerateDigitalSignature("SHA256", "\xed\x95\x9c\xea\xb8\x80"));
  // Two Korean syllables shrink from three bytes each in UTF-8 to two each in CP949. The second
  // half sends those same CP949 bytes as an EUC-KR caller and expects them unchanged.
  EXPECT_EQ(engine.LastArg(38, 1), "\xc7\xd1\xb1\xdb");
  ASSERT_EQ(api.SetCharset("EUC-KR", "EUC-KR"), 0u);
  engine.ClearCalls();
  Take(api.GenerateDigitalSignature("SHA256", "\xc7\xd1\xb1\xdb"));
  EXPECT_EQ(engine.LastArg(38, 1), "\xc7\xd1\xb1\xdb");
}

TEST_F(TextSignatureTest, MegabyteTextArrivesWhole) {
  std::string text(1 << 20, 'x');
  // One different character inside the run makes a shifted or repeated piece visible, which a
  // uniform text of the right length would hide.
  text[12345] = 'y';
  Take(api.GenerateDigitalSignature("SHA256", text.c_str()));
  EXPECT_EQ(engine.LastArg(38, 1), text);
}

}  // namespace
}  // namespace wendrel::testing
