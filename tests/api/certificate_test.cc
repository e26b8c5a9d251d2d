// Loading, unloading, loaded-certificate queries, certificate information
// and validation, through the exports with the recording Engine.
#include "support/library_fixture.h"

namespace wendrel::testing {
namespace {

// The answer printed for an empty password, compared byte for byte, the spaces around the colons
// included.
constexpr char kCannedEmptyPassword[] =
    "{\"ERROR_CODE\" : \"341901312\",\"ERROR_MESSAGE\" : "
    "\"[SelectCertificateWithSave] pwd is empty.\"}";

using CertificateTest = InitializedLibraryTest;

// The certificate loses its PEM markers and line breaks on the way to ordinal 207: the lines
// "Q0VS" and "VA==" arrive as "Q0VSVA==". The key, given without markers, arrives as it was. The
// serial number read at the end shows that the information answer was installed.
TEST_F(CertificateTest, LoadSendsTheTextsAndInstallsTheRecord) {
  // Drops the calls recorded so far, so that the arguments looked up below belong to this load.
  engine.ClearCalls();
  char* id = api.LoadUserKeyCert(
      "-----BEGIN CERTIFICATE-----\r\nQ0VS\r\nVA==\r\n-----END "
      "CERTIFICATE-----\r\n",
      "S0VZ", "", "", "secret");
  EXPECT_EQ(Take(id), "stub-cert-id");
  ExpectCode(0);
  auto args = engine.Args(207, 0);
  EXPECT_EQ(args, (std::vector<std::optional<std::string>>{"Q0VSVA==", "S0VZ",
                                                           "", "", "secret"}));
  // The information request of the new identifier.
  EXPECT_EQ(engine.Args(12, 0), (std::vector<std::optional<std::string>>{
                                    "SignCert", "stub-cert-id", "1"}));
  EXPECT_EQ(Take(api.GetCertSerialNumber()), "4660");
}

// Each row loads the stub certificate, breaks one step of a second load and then asks which
// identifier is held. A missing or empty identifier gives 2006, a missing information answer 2002
// and an error in that answer 2003.
TEST_F(CertificateTest, LoadFailuresAndWhatTheyLeave) {
  struct Case {
    const char* name;
    int ordinal;
    const char* answer;  // for that ordinal
    int32_t code;
    bool keepsPrevious;  // the earlier certificate stays loaded
  };
  const Case kCases[] = {
      {"no identifier", 207, nullptr, 2006, true},
      {"empty identifier", 207, "", 2006, true},
      {"no information answer", 12, nullptr, 2002, true},
      {"information error", 12,
       "{\"ERROR_CODE\":\"1\",\"ERROR_MESSAGE\":\"x\"}", 2003, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    engine.ResetAnswers();
    LoadStubCert();
    // A different identifier for the second load, so that a record installed too early would show
    // up below. The rows for ordinal 207 overwrite it with the next call.
    engine.SetAnswer(207, "second-id");
    engine.SetAnswer(c.ordinal, c.answer);
    if (c.ordinal == 12 && c.answer == nullptr) {
      engine.SetAnswer(67, nullptr);
    }
    EXPECT_EQ(api.LoadUserKeyCert("C", "K", "", "", "pw"), nullptr);
    ExpectCode(c.code);
    engine.ResetAnswers();
    EXPECT_EQ(Take(api.GetLoadedCertID()),
              c.keepsPrevious ? "stub-cert-id" : "");
  }
}

// An empty password is turned down before ordinal 207 is called, yet it gives the same code as a
// load without an identifier and prints a line in the form of an Engine error. The label in that
// line is not the export's name.
TEST_F(CertificateTest, EmptyPasswordGives2006WithTheCannedAnswerLine) {
  std::string out = CaptureStdout(
      [&] { EXPECT_EQ(api.LoadUserKeyCert("C", "K", "", "", ""), nullptr); });
  ExpectCode(2006);
  EXPECT_EQ(out,
            std::string("LoadUserKeyCertDlg : ") + kCannedEmptyPassword + "\n");
  EXPECT_EQ(engine.CallCount(207), 0);
}

TEST_F(CertificateTest, LoadWithNullArgument) {
  EXPECT_EQ(api.LoadUserKeyCert(nullptr, "K", "", "", "pw"), nullptr);
  ExpectCode(1050);
  // Null fails even for a text that may be empty: the same position takes "" in the other loads.
  EXPECT_EQ(api.LoadUserKeyCert("C", "K", nullptr, "", "pw"), nullptr);
  ExpectCode(1050);
}

TEST_F(CertificateTest, SecondLoadReplacesTheFirstWithoutUnloadingIt) {
  LoadStubCert();
  engine.SetAnswer(207, "second-id");
  EXPECT_EQ(Take(api.LoadUserKeyCert("C", "K", "", "", "pw")), "second-id");
  // Ordinal 4 is the release that unloading makes, so a count of 0 means the first identifier was
  // not given back to the Engine.
  EXPECT_EQ(engine.CallCount(4), 0);
  EXPECT_EQ(Take(api.GetLoadedCertID()), "second-id");
}

// The second unload finds nothing held and still succeeds. The single call of ordinal 4 over both
// unloads shows that the identifier is released once.
TEST_F(CertificateTest, UnloadReleasesOnceAndEmptiesTheManager) {
  LoadStubCert();
  engine.ClearCalls();
  api.UnloadUserKeyCert();
  ExpectCode(0);
  api.UnloadUserKeyCert();
  ExpectCode(0);
  EXPECT_EQ(engine.CallCount(4), 1);
  EXPECT_EQ(engine.LastArg(4, 0), "stub-cert-id");
  EXPECT_EQ(api.GetCertSubjectDN(), nullptr);
  ExpectCode(1070);
}

// No certificate is loaded in this test, so the result 1 rests on the Engine's answer alone.
TEST_F(CertificateTest, IsLoadedCertIDAsksTheEngineWhatever_TheManagerHolds) {
  EXPECT_EQ(api.IsLoadedCertID("any-id"), 1);
  ExpectCode(0);
  EXPECT_EQ(engine.LastArg(5, 0), "any-id");
  engine.SetAnswer(5, "{\"isLoadedCert\":\"false\"}");
  EXPECT_EQ(api.IsLoadedCertID("any-id"), 1);  // only emptiness counts
  // The empty text is asked too, and answered by the wrapper.
  EXPECT_EQ(api.IsLoadedCertID(""), 0);
  ExpectCode(1071);
  EXPECT_EQ(api.IsLoadedCertID(nullptr), 0);
  ExpectCode(1050);
}

// Two failures are told apart: 1070 when no certificate is held, found without asking the Engine,
// and 1071 when one is held but the Engine's answer does not confirm it.
TEST_F(CertificateTest, GetLoadedCertID) {
  engine.ClearCalls();
  EXPECT_EQ(api.GetLoadedCertID(), nullptr);
  ExpectCode(1070);
  EXPECT_EQ(engine.CallCount(5), 0);
  LoadStubCert();
  engine.SetAnswer(5, "{\"ERROR_CODE\":\"1\"}");
  EXPECT_EQ(api.GetLoadedCertID(), nullptr);
  ExpectCode(1071);
  // The manager keeps the certificate.
  EXPECT_EQ(Take(api.GetCertSerialNumber()), "4660");
}

// Names match in upper, lower or mixed case but must otherwise be exact: "issueDN" lacks an r and
// "singature" swaps two letters, so both give 2005. "certID" is no information name either,
// although GetLoadedCertID returns the identifier.
TEST_F(CertificateTest, InformationByName) {
  LoadStubCert();
  struct Case {
    const char* name;
    const char* value;  // nullptr: no value, 2005
  };
  const Case kCases[] = {
      {"keysize", "2048"},
      {"KEYSIZE", "2048"},
      {"KeySize", "2048"},
      {"issuerDN", "cn=Test CA,c=KR"},
      {"ISSUERDN", "cn=Test CA,c=KR"},
      {"issueDN", nullptr},
      {"signature", "U0lH"},
      {"singature", nullptr},
      {"certID", nullptr},
      {"", nullptr},
      {"policy", "1.2.410.200004.5.2.1.2"},
      {"certPEM", "Q0VSVA=="},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    char* value = api.GetCertInfomation(c.name);
    if (c.value == nullptr) {
      EXPECT_EQ(value, nullptr);
      ExpectCode(2005);
    } else {
      EXPECT_EQ(Take(value), c.value);
      ExpectCode(0);
    }
  }
  EXPECT_EQ(api.GetCertInfomation(nullptr), nullptr);
  ExpectCode(1050);
}

TEST_F(CertificateTest, Shortcuts) {
  LoadStubCert();
  // The same text that the name "certPEM" gives in the test above.
  EXPECT_EQ(Take(api.GetCertUserSign()), "Q0VSVA==");
  EXPECT_EQ(Take(api.GetCertUserKM()), "S01DRVJU");
  EXPECT_EQ(Take(api.GetCertSubjectDN()), "cn=Hong,c=KR");
  EXPECT_EQ(Take(api.GetCertUserKeyRNumber()), "UkFORA==");
  EXPECT_EQ(Take(api.GetCertSerialNumber()), "4660");
  EXPECT_EQ(Take(api.GetCertValidateFrom()), "2026-01-01 00:00:00");
  EXPECT_EQ(Take(api.GetCertValidateTo()), "2027-01-01 00:00:00");
}

TEST_F(CertificateTest, MissingCertPemGivesMinusOneForItsOwnExport) {
  // Set before the load, because the information is requested while loading. An answer with a
  // serial number alone is enough for the load to succeed.
  engine.SetAnswer(12, "{\"serial\":\"1\"}");
  LoadStubCert();
  // The same missing value is reported in two ways: -1 by the shortcut, 2005 by the query by name.
  EXPECT_EQ(api.GetCertUserSign(), nullptr);
  ExpectCode(-1);
  EXPECT_EQ(LastMessage(), EucKr("알 수 없는 에러가 발생하였습니다."));
  EXPECT_EQ(api.GetCertInfomation("certPEM"), nullptr);
  ExpectCode(2005);
}

// Success needs exactly "true": another case, a trailing space or a missing member gives 1401.
// Error numbers can lead to codes of their own, as 347156992 does to 1406, while 341901312 ends at
// 1401 as well.
TEST_F(CertificateTest, ValidationCodes) {
  LoadStubCert();
  struct Case {
    const char* answer;
    int32_t code;
  };
  const Case kCases[] = {
      {"{\"validateCert\":\"true\"}", 0},
      {"{\"validateCert\":\"TRUE\"}", 1401},
      {"{\"validateCert\":\"true \"}", 1401},
      {"{}", 1401},
      {"{\"ERROR_CODE\":\"347156992\"}", 1406},
      {"{\"ERROR_CODE\":\"347145728\"}", 1408},
      {"{\"ERROR_CODE\":\"341901312\"}", 1401},
      {"{\"ERROR_CODE\":\"368713728\"}", 3204},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.answer);
    engine.SetAnswer(82, c.answer);
    int32_t code = 0;
    std::string out = CaptureStdout([&] { code = api.ValidateCertificate(); });
    EXPECT_EQ(code, c.code);
    ExpectCode(c.code);
    // A failure prints the Engine's answer unchanged behind the label, and a success prints
    // nothing.
    EXPECT_EQ(out, c.code == 0
                       ? ""
                       : std::string("ValidateCert : ") + c.answer + "\n");
  }
}

// Both ways of having no usable certificate end in 1070: none was loaded, or the Engine's answer
// to ordinal 5 does not confirm the held one. GetLoadedCertID gives 1071 in the second case.
// Ordinal 82, the validation itself, is not reached.
TEST_F(CertificateTest, ValidationWithoutAHeldCertificate) {
  engine.ClearCalls();
  EXPECT_EQ(api.ValidateCertificate(), 1070);
  LoadStubCert();
  engine.SetAnswer(5, "{}");
  engine.ClearCalls();
  EXPECT_EQ(api.ValidateCertificate(), 1070);
  EXPECT_EQ(engine.CallCount(82), 0);
}

TEST_F(CertificateTest, ErrorMessagesAreEucKrWhateverTheOutputCodePage) {
  // An ASSERT, since without the UTF-8 setting in force the comparison below would prove nothing.
  ASSERT_EQ(api.SetCharset("UTF-8", "UTF-8"), 0u);
  EXPECT_EQ(api.GetCertSubjectDN(), nullptr);
  EXPECT_EQ(LastMessage(), EucKr("설정된 CertID가 NULL 입니다."));
  // Reading the message does not change the slot.
  ExpectCode(1070);
  ExpectCode(1070);
}

// Uses LibraryTest, whose library is not initialized. The code depends on the export, 1001 or
// 1003, but a null argument is judged before the missing object and gives 1050.
TEST_F(LibraryTest, ExportsBeforeInitializeReportTheirMissingObjects) {
  struct Case {
    const char* name;
    std::function<void()> call;
    int32_t code;
  };
  const Case kCases[] = {
      {"IsLoadedCertID", [&] { api.IsLoadedCertID("x"); }, 1003},
      {"GetLoadedCertID", [&] { api.GetLoadedCertID(); }, 1003},
      {"GetCertInfomation", [&] { api.GetCertInfomation("serial"); }, 1003},
      {"GetCertInfomation null", [&] { api.GetCertInfomation(nullptr); }, 1050},
      {"GetCertUserSign", [&] { api.GetCertUserSign(); }, 1003},
      {"ValidateCertificate", [&] { api.ValidateCertificate(); }, 1001},
      {"GenerateDigitalSignature",
       [&] { api.GenerateDigitalSignature("SHA256", "t"); }, 1001},
      {"GenerateDigitalSignature null",
       [&] { api.GenerateDigitalSignature(nullptr, "t"); }, 1050},
      {"VerifyDigitalSignature",
       [&] { api.VerifyDigitalSignature("SHA256", "t", "s"); }, 1003},
      {"VerifyDigitalSignatureEx",
       [&] { api.VerifyDigitalSignatureEx("SHA256", "t", "s", "c"); }, 1001},
      {"LoadUserKeyCert", [&] { api.LoadUserKeyCert("c", "k", "", "", "p"); },
       1001},
      {"SetCharset", [&] { api.SetCharset("UTF-8", "UTF-8"); }, 1001},
      {"SetCharset null", [&] { api.SetCharset(nullptr, "UTF-8"); }, 1050},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    c.call();
    ExpectCode(c.code);
  }
  // Every export in the table gave up before reaching the Engine.
  EXPECT_EQ(engine.TotalCalls(), 0);
  // Unloading without a manager does nothing and succeeds.
  api.UnloadUserKeyCert();
  ExpectCode(0);
}

TEST_F(CertificateTest, AllowExpiredCertPassesTheSettingAndKeepsTheSlot) {
  // Puts 1070 in the error slot first, so that a reset to 0 by the successful AllowExpiredCert
  // call would be noticed.
  EXPECT_EQ(api.GetCertSubjectDN(), nullptr);
  ExpectCode(1070);
  EXPECT_EQ(Take(api.AllowExpiredCert("Y")), "{\"allowExpiredCert\":\"Y\"}");
  EXPECT_EQ(engine.LastArg(204, 0), "Y");
  ExpectCode(1070);
  EXPECT_EQ(api.AllowExpiredCert(nullptr), nullptr);
}

}  // namespace
}  // namespace wendrel::testing
