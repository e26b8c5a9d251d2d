// File signatures through the exports: the beString rule, the requests, and
// the Engine's error numbers turned into codes.
#include <string>
#include <vector>

#include "support/library_fixture.h"

namespace wendrel::testing {
namespace {

// Drives the two file signature exports and checks the code they leave, the arguments that reach
// the stub Engine and the text on standard output. Tables of cases vary either the caller's
// arguments or the Engine's answer. Together the tests fix an order of checks: null arguments,
// then the flag, then the certificate manager, then the loaded certificate, and the signing or
// verifying entry last. Answers given to the stub stay in force until they are replaced or
// cleared, so the order of steps within a test matters.
constexpr int kSignOrdinal = 41;
constexpr int kVerifyOrdinal = 42;

using Args = std::vector<std::optional<std::string>>;

// Gives each test a loaded certificate and an empty call record.
class FileSignatureTest : public InitializedLibraryTest {
 protected:
  void SetUp() override {
    InitializedLibraryTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be asked for
    // here before the library is used.
    if (!HasFatalFailure()) {
      LoadStubCert();
      // Initialize and the certificate load call the Engine too; left in the record, they would
      // spoil the checks that expect no calls.
      engine.ClearCalls();
    }
  }
};

TEST_F(FileSignatureTest, BeStringAndOutputFileName) {
  struct Case {
    const char* beString;
    const char* outFileName;
    int32_t code;
  };
  // Two checks decide the rows. "fal" without a name stops at the name check with 1050; with
  // "out.sig" it passes that and fails the flag check with 1051. "False" begins neither spelling,
  // so it gets 1051 with or without a name.
  const Case kCases[] = {
      {"TRUE", nullptr, 0},
      {"true", nullptr, 0},
      {"TRUE", "out.sig", 0},
      {"FALSE", "out.sig", 0},
      {"false", "out.sig", 0},
      // The signature goes to a file: its name is required.
      {"FALSE", nullptr, 1050},
      {"false", nullptr, 1050},
      // So it is for every leading part of "FALSE" or "false", before the
      // flag itself is judged.
      {"", nullptr, 1050},
      {"F", nullptr, 1050},
      {"fal", nullptr, 1050},
      {"FALS", nullptr, 1050},
      {"", "out.sig", 1051},
      {"F", "out.sig", 1051},
      {"fal", "out.sig", 1051},
      {"False", nullptr, 1051},
      {"False", "out.sig", 1051},
      {"T", nullptr, 1051},
      {"True", "out.sig", 1051},
      {"FALSEE", nullptr, 1051},
      {"TRUE ", nullptr, 1051},
      {"yes", "out.sig", 1051},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message()
                 << "beString \"" << c.beString << "\" outFileName "
                 << (c.outFileName != nullptr ? c.outFileName : "(null)"));
    // Each row counts from zero, since an accepted one reads call 0 and a refused one expects
    // none.
    engine.ClearCalls();
    std::string stdoutText = CaptureStdout([&] {
      std::string result = Take(api.GenerateDigitalSignatureFile(
          "SHA256", c.beString, "/data/in.txt", c.outFileName));
      // Take turns the null result of a refused call into an empty string.
      EXPECT_EQ(result, c.code == 0 ? "RklMRVNJRw==" : "");
    });
    ExpectCode(c.code);
    if (c.code == 0) {
      ASSERT_EQ(engine.CallCount(kSignOrdinal), 1);
      // The flag goes on as the caller wrote it; no file name is sent as
      // the empty text.
      EXPECT_EQ(engine.Args(kSignOrdinal, 0),
                (Args{"SignCert", "/data/in.txt",
                      c.outFileName != nullptr ? c.outFileName : "", "SHA256",
                      "stub-cert-id", c.beString}));
    } else {
      // The count covers every ordinal, so a refusal also comes before the Engine is asked whether
      // it still holds the certificate.
      EXPECT_EQ(engine.TotalCalls(), 0);
      EXPECT_EQ(stdoutText, "");
    }
  }
}

TEST_F(FileSignatureTest, NullArguments) {
  EXPECT_EQ(api.GenerateDigitalSignatureFile(nullptr, "TRUE", "in", "o"),
            nullptr);
  ExpectCode(1050);
  EXPECT_EQ(api.GenerateDigitalSignatureFile("SHA256", nullptr, "in", "o"),
            nullptr);
  ExpectCode(1050);
  EXPECT_EQ(api.GenerateDigitalSignatureFile("SHA256", "TRUE", nullptr, "o"),
            nullptr);
  ExpectCode(1050);
  // A null argument is reported as such even with an invalid flag.
  EXPECT_EQ(api.GenerateDigitalSignatureFile(nullptr, "bad", "in", "o"),
            nullptr);
  ExpectCode(1050);
  // The verify export returns the code itself, whereas the sign export returns null and leaves the
  // code to GetLastErrorCode.
  EXPECT_EQ(api.VerifyDigitalSignatureFile(nullptr, "in", "sig"), 1050);
  EXPECT_EQ(api.VerifyDigitalSignatureFile("SHA256", nullptr, "sig"), 1050);
  EXPECT_EQ(api.VerifyDigitalSignatureFile("SHA256", "in", nullptr), 1050);
  ExpectCode(1050);
  // Nothing was cleared since the set-up, so this covers all seven calls above.
  EXPECT_EQ(engine.TotalCalls(), 0);
}

TEST_F(FileSignatureTest, VerifySendsBothPathsInTheirPlaces) {
  EXPECT_EQ(
      api.VerifyDigitalSignatureFile("SHA256", "/data/in.txt", "/data/in.sig"),
      0);
  ExpectCode(0);
  ASSERT_EQ(engine.CallCount(kVerifyOrdinal), 1);
  // The signature path goes first here, though the export takes the source first. Two different
  // paths are used because a swap of two strings would compile unnoticed.
  EXPECT_EQ(engine.Args(kVerifyOrdinal, 0),
            (Args{"SignCert", "/data/in.sig", "/data/in.txt", "SHA256",
                  "stub-cert-id"}));
}

TEST_F(FileSignatureTest, EngineErrorNumbersBecomeCodes) {
  struct Case {
    const char* answer;  // the Engine's answer to both operations
    int32_t sign;
    int32_t verify;
  };
  // A known number gives both operations the same code; otherwise signing falls back to 3201 and
  // verifying to 3202. Leading digits are enough: "369037568 trailing" still gives 1507, while
  // "abc" holds no number and falls back.
  const Case kCases[] = {
      {R"({"ERROR_CODE":"368709632","ERROR_MESSAGE":"no such file"})", 3203,
       3203},
      {R"({"ERROR_CODE":"368713728","ERROR_MESSAGE":"cannot write"})", 3204,
       3204},
      {R"({"ERROR_CODE":"347156992","ERROR_MESSAGE":"revoked"})", 1406, 1406},
      {R"({"ERROR_CODE":"369037568 trailing","ERROR_MESSAGE":"x"})", 1507,
       1507},
      // Numbers the library does not know.
      {R"({"ERROR_CODE" : "341901312","ERROR_MESSAGE" : "x"})", 3201, 3202},
      {R"({"ERROR_CODE":"00000000","ERROR_MESSAGE":"x"})", 3201, 3202},
      {R"({"ERROR_CODE":"12345","ERROR_MESSAGE":"x"})", 3201, 3202},
      {R"({"ERROR_CODE":"","ERROR_MESSAGE":"x"})", 3201, 3202},
      {R"({"ERROR_CODE":"abc","ERROR_MESSAGE":"x"})", 3201, 3202},
      {R"({"ERROR_MESSAGE":"x"})", 3201, 3202},
      {"not JSON", 3201, 3202},
      // Empty members, and a refused verification with no error number.
      {R"({"generateSignatureFile":"","verifySignatureFile":""})", 3201, 3202},
      {R"({"generateSignatureFile":"","verifySignatureFile":"false"})", 3201,
       3202},
      // A refusal that names its reason keeps it.
      {R"({"verifySignatureFile":"false","ERROR_CODE":"368709632"})", 3203,
       3203},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.answer);
    // Both entries get the same text, so one row shows the shared codes and the separate fallbacks
    // side by side.
    engine.SetAnswer(kSignOrdinal, c.answer);
    engine.SetAnswer(kVerifyOrdinal, c.answer);
    std::string stdoutText = CaptureStdout([&] {
      EXPECT_EQ(api.GenerateDigitalSignatureFile("SHA256", "TRUE", "in", "o"),
                nullptr);
    });
    ExpectCode(c.sign);
    // The answer is printed exactly as it came, even when it is not JSON, so the expected line is
    // built from the raw text.
    EXPECT_EQ(stdoutText,
              std::string("GenerateDigitalSignatureFile : ") + c.answer + "\n");
    stdoutText = CaptureStdout([&] {
      EXPECT_EQ(api.VerifyDigitalSignatureFile("SHA256", "in", "sig"),
                c.verify);
    });
    ExpectCode(c.verify);
    EXPECT_EQ(stdoutText,
              std::string("VerifyDigitalSignatureFile : ") + c.answer + "\n");
  }
}

TEST_F(FileSignatureTest, FailureMessages) {
  struct Case {
    const char* errorCode;
    std::string message;
  };
  const Case kCases[] = {
      {"12345", EucKr("파일 전자서명에 실패하였습니다.")},
      {"368709632",
       EucKr("입력경로가 존재하지 않거나, 파일에 대한 권한이 없습니다.")},
      // 3204 has no message of its own.
      {"368713728", EucKr("알 수 없는 에러가 발생하였습니다.")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.errorCode);
    // The answer has no ERROR_MESSAGE, so the message read below is the library's own text for the
    // code.
    std::string answer =
        std::string("{\"ERROR_CODE\":\"") + c.errorCode + "\"}";
    engine.SetAnswer(kSignOrdinal, answer.c_str());
    CaptureStdout(
        [&] { api.GenerateDigitalSignatureFile("SHA256", "TRUE", "in", ""); });
    // LastMessage describes the latest failure, so it is read before the next row makes another
    // call.
    EXPECT_EQ(LastMessage(), c.message);
  }
  // An empty object has neither a verdict nor an error number, which leads to the general
  // verification failure, 3202.
  engine.SetAnswer(kVerifyOrdinal, "{}");
  CaptureStdout([&] { api.VerifyDigitalSignatureFile("SHA256", "in", "s"); });
  EXPECT_EQ(LastMessage(), EucKr("파일 전자서명 검증에 실패하였습니다."));
}

TEST_F(FileSignatureTest, VerifyVerdicts) {
  struct Case {
    const char* member;
    int32_t code;
  };
  // The comparison is case-sensitive: "false" is refused but "FALSE" passes, as does other text
  // that is not empty. An empty member counts as a failure.
  const Case kCases[] = {
      {"true", 0}, {"verified", 0}, {"FALSE", 0}, {"false", 3202}, {"", 3202},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.member);
    std::string answer =
        std::string("{\"verifySignatureFile\":\"") + c.member + "\"}";
    engine.SetAnswer(kVerifyOrdinal, answer.c_str());
    std::string stdoutText = CaptureStdout([&] {
      EXPECT_EQ(api.VerifyDigitalSignatureFile("SHA256", "in", "sig"), c.code);
    });
    // A success prints nothing; a failure prints the label and the whole answer.
    EXPECT_EQ(
        stdoutText,
        c.code == 0 ? "" : "VerifyDigitalSignatureFile : " + answer + "\n");
  }
}

TEST_F(FileSignatureTest, CannedAndMissingAnswers) {
  std::string stdoutText = CaptureStdout([&] {
    EXPECT_EQ(api.GenerateDigitalSignatureFile("", "TRUE", "in", nullptr),
              nullptr);
  });
  // The canned answer is read like one from the Engine: 341901312 is not a known number, so
  // signing falls back to 3201.
  ExpectCode(3201);
  EXPECT_EQ(stdoutText,
            "GenerateDigitalSignatureFile : {\"ERROR_CODE\" : \"341901312\","
            "\"ERROR_MESSAGE\" : \"[GenerateSignatureFile] algorithm is "
            "empty.\"}\n");
  stdoutText = CaptureStdout([&] {
    EXPECT_EQ(api.VerifyDigitalSignatureFile("SHA256", "", "sig"), 3202);
  });
  EXPECT_EQ(stdoutText,
            "VerifyDigitalSignatureFile : {\"ERROR_CODE\" : \"341901312\","
            "\"ERROR_MESSAGE\" : \"[VerifySignatureFile] sourceFilePath is "
            "empty.\"}\n");
  // Only these two ordinals are counted, because the certificate check may have called the Engine
  // before the empty text was noticed.
  EXPECT_EQ(engine.CallCount(kSignOrdinal) + engine.CallCount(kVerifyOrdinal),
            0);

  // An empty output file name is not the wrapper's to refuse.
  EXPECT_EQ(Take(api.GenerateDigitalSignatureFile("SHA256", "FALSE", "in", "")),
            "RklMRVNJRw==");
  // Argument 2 is the output file name, here passed on empty.
  EXPECT_EQ(engine.LastArg(kSignOrdinal, 2), "");

  engine.SetAnswer(kSignOrdinal, nullptr);
  engine.SetAnswer(kVerifyOrdinal, nullptr);
  // The library turns to ordinal 67 when an entry answers null. It must be null as well, or its
  // text would follow the labels below.
  engine.SetAnswer(67, nullptr);
  stdoutText = CaptureStdout([&] {
    EXPECT_EQ(api.GenerateDigitalSignatureFile("SHA256", "TRUE", "in", "o"),
              nullptr);
    EXPECT_EQ(api.VerifyDigitalSignatureFile("SHA256", "in", "sig"), 3202);
  });
  ExpectCode(3202);
  EXPECT_EQ(stdoutText,
            "GenerateDigitalSignatureFile : \nVerifyDigitalSignatureFile : \n");
}

TEST_F(FileSignatureTest, BothNeedACertificateTheEngineStillHolds) {
  // Ordinal 5 is where the library asks about the loaded certificate. An empty object confirms
  // nothing, so the identifier it remembers is not enough to go on.
  engine.SetAnswer(5, "{}");
  EXPECT_EQ(api.GenerateDigitalSignatureFile("SHA256", "TRUE", "in", "o"),
            nullptr);
  ExpectCode(1070);
  EXPECT_EQ(api.VerifyDigitalSignatureFile("SHA256", "in", "sig"), 1070);
  ExpectCode(1070);
  EXPECT_EQ(engine.CallCount(kSignOrdinal) + engine.CallCount(kVerifyOrdinal),
            0);
  // Restores the stub's usual answer, so that the next 1070 can come only from the unload.
  engine.ClearAnswer(5);
  api.UnloadUserKeyCert();
  // Clears the calls of the first half and of the unload; the zero below then shows that without a
  // loaded certificate not even ordinal 5 is asked.
  engine.ClearCalls();
  EXPECT_EQ(api.GenerateDigitalSignatureFile("SHA256", "TRUE", "in", "o"),
            nullptr);
  ExpectCode(1070);
  EXPECT_EQ(api.VerifyDigitalSignatureFile("SHA256", "in", "sig"), 1070);
  EXPECT_EQ(engine.TotalCalls(), 0);
}

using FileSignatureBeforeInitializeTest = LibraryTest;

TEST_F(FileSignatureBeforeInitializeTest, ReportTheMissingCertManager) {
  EXPECT_EQ(api.GenerateDigitalSignatureFile("SHA256", "TRUE", "in", "o"),
            nullptr);
  // Before Initialize there is no certificate manager, so the code is 1003 and not the 1070 of a
  // manager that holds no certificate.
  ExpectCode(1003);
  EXPECT_EQ(api.VerifyDigitalSignatureFile("SHA256", "in", "sig"), 1003);
  ExpectCode(1003);
  // The argument checks come first.
  EXPECT_EQ(api.GenerateDigitalSignatureFile("SHA256", "FALSE", "in", nullptr),
            nullptr);
  ExpectCode(1050);
  EXPECT_EQ(api.GenerateDigitalSignatureFile("SHA256", "False", "in", "o"),
            nullptr);
  ExpectCode(1051);
  EXPECT_EQ(api.VerifyDigitalSignatureFile("SHA256", "in", nullptr), 1050);
  ExpectCode(1050);
}

}  // namespace
}  // namespace wendrel::testing
