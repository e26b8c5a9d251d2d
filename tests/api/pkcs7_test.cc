// PKCS #7 signed data through the exports: the requests, armour removal,
// verdicts and failure lines.
#include <string>
#include <vector>

#include "support/library_fixture.h"

namespace wendrel::testing {
namespace {

// Tests signing and verifying of PKCS #7 data by feeding the stub Engine's answers to the two
// exports and comparing codes, requests and printed lines. Signing needs a loaded certificate and
// returns the Engine's text; verifying needs none and first reduces its input to bare Base64.
// Ordinal 67 is the second source of error text, used when an entry answers null, so tests of
// failures set it too. Body and Armoured build the input for the armour test.
constexpr int kSignOrdinal = 43;
constexpr int kVerifyOrdinal = 77;

class PKCS7Test : public InitializedLibraryTest {
 protected:
  void SetUp() override {
    InitializedLibraryTest::SetUp();
    // Without this check a failed base SetUp would be followed by calls into a library that is not
    // ready.
    if (!HasFatalFailure()) {
      LoadStubCert();
      engine.ClearCalls();
    }
  }
};

// A body of Base64 text long enough to be broken over several lines.
std::string Body() {
  std::string body;
  const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 200; ++i) {
    // 7 and 64 share no factor, so the index runs through all 64 characters before it repeats: 0,
    // 7, 14 give A, H, O, and i = 64 is back at A.
    body.push_back(kAlphabet[(i * 7) % 64]);
  }
  return body + "==";
}

// body as PEM: armour lines and a line break every 64 characters.
std::string Armoured(const std::string& body, const char* lineEnd) {
  std::string text = std::string("-----BEGIN PKCS7-----") + lineEnd;
  // substr stops at the end of the text, so the last line may be short: the 202 characters of Body
  // give lines of 64, 64, 64 and 10.
  for (size_t i = 0; i < body.size(); i += 64) {
    text += body.substr(i, 64) + lineEnd;
  }
  return text + "-----END PKCS7-----" + lineEnd;
}

TEST_F(PKCS7Test, SignSendsTheRequestAndReturnsTheEnginesText) {
  EXPECT_EQ(Take(api.GeneratePKCS7Signature("hello")), "UEtDUzc=");
  ExpectCode(0);
  ASSERT_EQ(engine.CallCount(kSignOrdinal), 1);
  EXPECT_EQ(engine.Args(kSignOrdinal, 0),
            (std::vector<std::optional<std::string>>{"SignCert", "hello",
                                                     "stub-cert-id"}));
  // No armour is added to what the Engine gave.
  engine.SetAnswer(kSignOrdinal, R"({"generatePKCS7SignedData":"MIIB\nAAA"})");
  // In the raw string above \n is a JSON escape of two characters; the result holds a real line
  // feed, so the member is decoded and not cut out as it stands.
  EXPECT_EQ(Take(api.GeneratePKCS7Signature("hello")), "MIIB\nAAA");
}

TEST_F(PKCS7Test, SignFailuresGive3104AndTheAnswerLine) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<std::string> answer;     // of ordinal 43; nullopt: null
    std::optional<std::string> lastError;  // of ordinal 67; nullopt: null
    std::string line;
  };
  const std::string kError =
      R"({"ERROR_CODE":"368709632","ERROR_MESSAGE":"e"})";
  // The Engine's number does not choose the code here: 368709632 means 3203 for file signatures
  // but gives 3104 like the other rows. Where an answer arrived, the line shows that answer and
  // not the text of ordinal 67.
  const Case kCases[] = {
      {"error answer", "t", kError, kError, kError},
      {"empty member", "t", R"({"generatePKCS7SignedData":""})", kError,
       R"({"generatePKCS7SignedData":""})"},
      {"other member", "t", R"({"verifyPKCS7SignedData":"true"})", kError,
       R"({"verifyPKCS7SignedData":"true"})"},
      {"not JSON", "t", "oops", kError, "oops"},
      {"empty source text", "",
       std::nullopt,  // not reached
       kError,
       R"({"ERROR_CODE" : "341901312","ERROR_MESSAGE" : "[GeneratePKCS7SignedData] sourceString is empty."})"},
      {"Engine null, answer of 67", "t", std::nullopt, kError, kError},
      {"no answer at all", "t", std::nullopt, std::nullopt, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Answers last from row to row, so each row starts again from the stub's defaults.
    engine.ResetAnswers();
    engine.SetAnswer(kSignOrdinal, c.answer ? c.answer->c_str() : nullptr);
    engine.SetAnswer(67, c.lastError ? c.lastError->c_str() : nullptr);
    std::string stdoutText = CaptureStdout(
        [&] { EXPECT_EQ(api.GeneratePKCS7Signature(c.text), nullptr); });
    ExpectCode(3104);
    EXPECT_EQ(stdoutText, "GeneratePKCS7Signature : " + c.line + "\n");
  }
  // 3104 has no message of its own.
  EXPECT_EQ(LastMessage(), EucKr("알 수 없는 에러가 발생하였습니다."));
}

TEST_F(PKCS7Test, SignNeedsACertificateTheEngineStillHolds) {
  engine.SetAnswer(5, "{}");
  std::string stdoutText = CaptureStdout(
      [&] { EXPECT_EQ(api.GeneratePKCS7Signature("t"), nullptr); });
  ExpectCode(1070);
  // A missing certificate is found before the signing entry is called, so there is no answer to
  // print.
  EXPECT_EQ(stdoutText, "");
  engine.ClearAnswer(5);
  api.UnloadUserKeyCert();
  engine.ClearCalls();
  EXPECT_EQ(api.GeneratePKCS7Signature("t"), nullptr);
  ExpectCode(1070);
  EXPECT_EQ(engine.TotalCalls(), 0);
  // The certificate is still unloaded, yet the code is 1050: the null check comes first.
  EXPECT_EQ(api.GeneratePKCS7Signature(nullptr), nullptr);
  ExpectCode(1050);
}

TEST_F(PKCS7Test, VerifyStripsArmourAndLineBreaks) {
  const std::string body = Body();
  struct Case {
    const char* name;
    std::string text;
  };
  const Case kCases[] = {
      {"bare", body},
      {"PEM with CR LF every 64 characters", Armoured(body, "\r\n")},
      {"PEM with LF every 64 characters", Armoured(body, "\n")},
      {"certificate armour", "-----BEGIN CERTIFICATE-----\r\n" + body +
                                 "\r\n-----END CERTIFICATE-----\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    engine.ClearCalls();
    EXPECT_EQ(api.VerifyPKCS7Signature(c.text.c_str()), 0);
    ExpectCode(0);
    ASSERT_EQ(engine.CallCount(kVerifyOrdinal), 1);
    // All forms must end as the same single argument, with no identifier or certificate beside it.
    EXPECT_EQ(engine.Args(kVerifyOrdinal, 0),
              (std::vector<std::optional<std::string>>{body}));
  }
}

TEST_F(PKCS7Test, VerifyVerdicts) {
  // This answer is the library's own, for text that is empty at once or after the armour is
  // removed. The rows that expect it give the Engine a "true", so they would return 0 if the
  // Engine were asked.
  const std::string kEmptyAnswer =
      R"({"ERROR_CODE" : "341901312","ERROR_MESSAGE" : "[VerifyPKCS7SignedData] signedString is empty."})";
  struct Case {
    const char* name;
    const char* text;
    const char* answer;  // of ordinal 77
    int32_t code;
    std::string line;  // without the line feed; empty: no line
  };
  // The verdict is refused both as the text "false" and as the JSON value false; "FALSE" is other
  // text and passes.
  const Case kCases[] = {
      {"true", "MIIB", R"({"verifyPKCS7SignedData":"true"})", 0, ""},
      {"any other text", "MIIB", R"({"verifyPKCS7SignedData":"ok"})", 0, ""},
      {"upper-case FALSE", "MIIB", R"({"verifyPKCS7SignedData":"FALSE"})", 0,
       ""},
      // A refusal is never a success.
      {"false", "MIIB", R"({"verifyPKCS7SignedData":"false"})", 3102,
       R"({"verifyPKCS7SignedData":"false"})"},
      {"JSON false", "MIIB", R"({"verifyPKCS7SignedData":false})", 3102,
       R"({"verifyPKCS7SignedData":false})"},
      {"error answer", "MIIB", R"({"ERROR_CODE":"1","ERROR_MESSAGE":"bad"})",
       3102, R"({"ERROR_CODE":"1","ERROR_MESSAGE":"bad"})"},
      {"empty text", "", R"({"verifyPKCS7SignedData":"true"})", 3102,
       kEmptyAnswer},
      {"only armour", "-----BEGIN PKCS7-----\r\n-----END PKCS7-----\r\n",
       R"({"verifyPKCS7SignedData":"true"})", 3102, kEmptyAnswer},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    engine.SetAnswer(kVerifyOrdinal, c.answer);
    std::string stdoutText = CaptureStdout(
        [&] { EXPECT_EQ(api.VerifyPKCS7Signature(c.text), c.code); });
    ExpectCode(c.code);
    EXPECT_EQ(stdoutText,
              c.line.empty() ? "" : "VerifyPKCS7Signature : " + c.line + "\n");
  }
  // The last row failed with 3102, so this is the message of that code.
  EXPECT_EQ(LastMessage(), EucKr("전자서명 검증에 실패하였습니다."));
}

TEST_F(PKCS7Test, VerifyNullAnswerLineHasNothingAfterTheLabel) {
  engine.SetAnswer(kVerifyOrdinal, nullptr);
  // With ordinal 67 null too, no error text is left and the line ends after the label.
  engine.SetAnswer(67, nullptr);
  std::string stdoutText =
      CaptureStdout([&] { EXPECT_EQ(api.VerifyPKCS7Signature("MIIB"), 3102); });
  EXPECT_EQ(stdoutText, "VerifyPKCS7Signature : \n");
}

TEST_F(PKCS7Test, VerifyNeedsNoLoadedCertificate) {
  api.UnloadUserKeyCert();
  // Besides the unload, the Engine is made to confirm no certificate, so a check of either kind
  // would turn this call into 1070.
  engine.SetAnswer(5, "{}");
  EXPECT_EQ(api.VerifyPKCS7Signature("MIIB"), 0);
  ExpectCode(0);
  EXPECT_EQ(api.VerifyPKCS7Signature(nullptr), 1050);
  ExpectCode(1050);
}

using PKCS7BeforeInitializeTest = LibraryTest;

TEST_F(PKCS7BeforeInitializeTest, ReportTheMissingBridge) {
  EXPECT_EQ(api.GeneratePKCS7Signature("t"), nullptr);
  // These exports report the missing bridge, 1001, where the file signature exports report the
  // missing certificate manager, 1003. As there, a null argument is noticed first and gives 1050.
  ExpectCode(1001);
  EXPECT_EQ(api.GeneratePKCS7Signature(nullptr), nullptr);
  ExpectCode(1050);
  EXPECT_EQ(api.VerifyPKCS7Signature("MIIB"), 1001);
  ExpectCode(1001);
  EXPECT_EQ(api.VerifyPKCS7Signature(nullptr), 1050);
  ExpectCode(1050);
}

}  // namespace
}  // namespace wendrel::testing
