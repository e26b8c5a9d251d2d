// The request wrappers: members in the Engine's order, empty checks and
// their canned answers, conversions, and the answers handed back.
#include <json/value.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/canned_answers.h"
#include "common/encoding.h"
#include "support/bridge_fixture.h"

namespace wendrel::testing {
namespace {

using Wrapper = ResultPtr (qorModule::*)(const Json::Value&);

enum Rule { kA, kU, kNone };

struct WrapperCase {
  const char* name;  // as its empty-member messages name it
  Wrapper call;
  int ordinal;
  std::vector<std::string> members;  // in the Engine's argument order
  // Tested members as the message names them, in test order ("" = not
  // tested), one per member.
  std::vector<std::string> tested;
  std::vector<bool> converted;
  Rule rule;
};

const std::vector<WrapperCase>& Cases() {
  static const std::vector<WrapperCase> kCases = {
      {"SetCommonInfo",
       &qorModule::SetCommonInfo,
       2,
       {"caIP", "caCmpPort", "anyPolicy", "policies"},
       {"", "", "", ""},
       {false, false, false, false},
       kNone},
      {"InitCert", &qorModule::InitCert, 4, {"certID"}, {""}, {true}, kA},
      {"IsLoadedCert", &qorModule::IsLoadedCert, 5, {"ID"}, {"id"}, {true}, kU},
      {"ViewCertInfomationWithVID",
       &qorModule::ViewCertInfomationWithVID,
       12,
       {"certType", "certID", "isViewVID"},
       {"", "certID", ""},
       {true, true, true},
       kU},
      {"GeneratePKCS7SignedData",
       &qorModule::GeneratePKCS7SignedData,
       43,
       {"certType", "sourceString", "certID"},
       {"certType", "sourceString", "certID"},
       {true, true, true},
       kA},
      {"VerifyPKCS7SignedData",
       &qorModule::VerifyPKCS7SignedData,
       77,
       {"signedString"},
       {"signedString"},
       {false},
       kA},
      {"GenerateSignatureData",
       &qorModule::GenerateSignatureData,
       38,
       {"certType", "sourceString", "algorithm", "certID"},
       {"certType", "sourceString", "algorithm", "certID"},
       {true, true, true, true},
       kA},
      {"VerifySignatureData",
       &qorModule::VerifySignatureData,
       39,
       {"certType", "signatureString", "sourceString", "algorithm", "certID"},
       {"certType", "signatureString", "sourceString", "algorithm", "certID"},
       {true, true, true, true, true},
       kA},
      {"VerifySignatureDataEx",
       &qorModule::VerifySignatureDataEx,
       40,
       {"certType", "signatureString", "sourceString", "algorithm", "certPem"},
       {"", "signatureString", "sourceString", "algorithm", "certPem"},
       {true, true, true, true, true},
       kA},
      {"GenerateSignatureFile",
       &qorModule::GenerateSignatureFile,
       41,
       {"certType", "sourceFilePath", "outFileName", "algorithm", "certID",
        "beString"},
       {"certType", "sourceFilePath", "", "algorithm", "certID", ""},
       {true, true, true, true, true, true},
       kA},
      {"VerifySignatureFile",
       &qorModule::VerifySignatureFile,
       42,
       {"certType", "signatureFilePath", "sourceFilePath", "algorithm",
        "certID"},
       {"certType", "signatureFilePath", "sourceFilePath", "algorithm",
        "certID"},
       {true, true, true, true, true},
       kA},
      {"SymmetricEncryptData",
       &qorModule::SymmetricEncryptData,
       205,
       {"algorithm", "key", "iv", "data"},
       {"algorithm", "key", "iv", "data"},
       {false, false, false, false},
       kA},
      // The decryption wrapper names the encryption wrapper in its messages.
      {"SymmetricEncryptData",
       &qorModule::SymmetricDecryptData,
       206,
       {"algorithm", "key", "iv", "data"},
       {"algorithm", "key", "iv", "data"},
       {false, false, false, false},
       kA},
      {"ValidateCert",
       &qorModule::ValidateCert,
       82,
       {"certID"},
       {"certID"},
       {true},
       kA},
      {"GenerateTimeStamp",
       &qorModule::GenerateTimeStamp,
       203,
       {"plainText", "Name", "ID", "Passwd", "Url", "Port", "HashAlgo"},
       {"", "", "", "", "", "", ""},
       {true, false, false, false, false, false, false},
       kA},
      {"AllowExpiredCert",
       &qorModule::AllowExpiredCert,
       204,
       {"allowExpiredCert"},
       {""},
       {false},
       kA},
  };
  return kCases;
}

Json::Value RequestWith(const WrapperCase& c, const std::string& value,
                        int emptied = -1) {
  Json::Value request(Json::objectValue);
  for (size_t i = 0; i < c.members.size(); ++i) {
    request[c.members[i]] =
        static_cast<int>(i) == emptied ? std::string() : value + c.members[i];
  }
  return request;
}

std::string Text(const ResultPtr& answer) {
  return answer != nullptr ? answer.get() : "";
}

class WrapperTest : public BridgeTest {};

TEST_F(WrapperTest, MembersReachTheEngineInItsOrder) {
  for (const WrapperCase& c : Cases()) {
    SCOPED_TRACE(c.name + std::string(" / ") + std::to_string(c.ordinal));
    engine.ClearCalls();
    ((*bridge).*(c.call))(RequestWith(c, "v-"));
    ASSERT_EQ(engine.CallCount(c.ordinal), 1);
    auto args = engine.Args(c.ordinal, 0);
    ASSERT_EQ(args.size(), c.members.size());
    for (size_t i = 0; i < args.size(); ++i) {
      EXPECT_EQ(args[i], "v-" + c.members[i]);
    }
  }
}

// A member measured by its maker stands for the request's member of that
// name, whichever the request holds, and goes through the same rules: an
// empty one is answered without the Engine, as the request's would be.
TEST_F(WrapperTest, AMeasuredMemberIsReadInsteadOfTheRequests) {
  using Call = ResultPtr (qorModule::*)(const Json::Value&,
                                        std::span<const MeasuredMember>);
  for (auto [ordinal, call] :
       {std::pair<int, Call>{205, &qorModule::SymmetricEncryptData},
        std::pair<int, Call>{206, &qorModule::SymmetricDecryptData}}) {
    SCOPED_TRACE(ordinal);
    Json::Value request(Json::objectValue);
    request["algorithm"] = "SEED-CBC";
    request["key"] = "k";
    request["iv"] = "i";
    request["data"] = "from the request";
    engine.ClearCalls();
    const MeasuredMember beside[] = {{"data", "from beside it"}};
    ((*bridge).*call)(request, std::span<const MeasuredMember>(beside));
    ASSERT_EQ(engine.CallCount(ordinal), 1);
    EXPECT_EQ(engine.Args(ordinal, 0),
              (std::vector<std::optional<std::string>>{"SEED-CBC", "k", "i",
                                                       "from beside it"}));

    engine.ClearCalls();
    const MeasuredMember empty[] = {{"data", ""}};
    ResultPtr answer =
        ((*bridge).*call)(request, std::span<const MeasuredMember>(empty));
    EXPECT_EQ(engine.CallCount(ordinal), 0);
    EXPECT_EQ(Text(answer), EmptyMemberAnswer("SymmetricEncryptData", "data"));

    // Without it, the request's member as before.
    engine.ClearCalls();
    ((*bridge).*call)(request, {});
    ASSERT_EQ(engine.CallCount(ordinal), 1);
    EXPECT_EQ(engine.Args(ordinal, 0)[3], "from the request");
  }
}

TEST_F(WrapperTest, EmptyMembersAreAnsweredWithoutTheEngine) {
  for (const WrapperCase& c : Cases()) {
    for (size_t i = 0; i < c.members.size(); ++i) {
      SCOPED_TRACE(c.name + std::string(" / ") + c.members[i]);
      engine.ClearCalls();
      ResultPtr answer = ((*bridge).*(c.call))(RequestWith(c, "v-", i));
      if (c.tested[i].empty()) {
        // Not tested: the Engine gets the empty text (isViewVID becomes 0).
        ASSERT_EQ(engine.CallCount(c.ordinal), 1);
        EXPECT_EQ(engine.Args(c.ordinal, 0)[i],
                  c.members[i] == "isViewVID" ? "0" : "");
      } else {
        EXPECT_EQ(engine.CallCount(c.ordinal), 0);
        EXPECT_EQ(Text(answer), EmptyMemberAnswer(c.name, c.tested[i]));
      }
    }
  }
}

TEST_F(WrapperTest, CannedAnswerLayoutIsExact) {
  Json::Value request(Json::objectValue);
  ResultPtr answer = bridge->GenerateSignatureData(request);
  // All four empty: the first tested member is named.
  EXPECT_EQ(Text(answer),
            "{\"ERROR_CODE\" : \"341901312\",\"ERROR_MESSAGE\" : "
            "\"[GenerateSignatureData] certType is empty.\"}");
  request["pwd"] = "";
  EXPECT_EQ(Text(bridge->SelectCertificateWithSave(request)),
            "{\"ERROR_CODE\" : \"341901312\",\"ERROR_MESSAGE\" : "
            "\"[SelectCertificateWithSave] pwd is empty.\"}");
  EXPECT_EQ(Text(bridge->IsLoadedCert(request)),
            EmptyMemberAnswer("IsLoadedCert", "id"));
}

TEST_F(WrapperTest, UtfEightInputIsConvertedOnlyWhereTheWrapperSays) {
  bridge->inputCodePage = kCodePageUtf8;
  const std::string kUtf8 = "\xea\xb0\x80";  // 가
  const std::string kAnsi = "\xb0\xa1";
  for (const WrapperCase& c : Cases()) {
    SCOPED_TRACE(c.name + std::string(" / ") + std::to_string(c.ordinal));
    engine.ClearCalls();
    ((*bridge).*(c.call))(RequestWith(c, kUtf8));
    ASSERT_EQ(engine.CallCount(c.ordinal), 1);
    auto args = engine.Args(c.ordinal, 0);
    for (size_t i = 0; i < args.size(); ++i) {
      EXPECT_EQ(args[i], (c.converted[i] ? kAnsi : kUtf8) + c.members[i])
          << c.members[i];
    }
  }
  // With EUC-KR input nothing is converted.
  bridge->inputCodePage = kCodePageEucKr;
  engine.ClearCalls();
  const WrapperCase& sign = Cases()[6];
  ((*bridge).*(sign.call))(RequestWith(sign, kUtf8));
  EXPECT_EQ(engine.Args(38, 0)[1], kUtf8 + "sourceString");
}

// The wrappers whose converted members carry bytes that matter: what is
// signed, verified or time-stamped, and paths. A replacement there would
// sign, verify or open something other than what the caller gave.
bool ConvertsExactly(const WrapperCase& c) {
  switch (c.ordinal) {
    case 38:
    case 39:
    case 40:
    case 41:
    case 42:
    case 43:
    case 203:
      return true;
    default:
      return false;
  }
}

// UTF-8 texts that CP949 cannot hold as they are.
struct Unconvertible {
  const char* name;
  std::string utf8;
};
const Unconvertible kUnconvertible[] = {
    {"emoji", "\xeb\x98\xa0 \xf0\x9f\x98\x80"},  // 똠 😀
    {"e acute", "caf\xc3\xa9"},
    {"invalid byte", "p\xffss"},
    {"truncated sequence", "\xea\xb0\x80\xea\xb0"},
};

TEST_F(WrapperTest, TextsWhoseBytesMatterConvertExactlyOrAreRefused) {
  bridge->inputCodePage = kCodePageUtf8;
  for (const WrapperCase& c : Cases()) {
    for (size_t i = 0; i < c.members.size(); ++i) {
      if (!c.converted[i]) {
        continue;
      }
      for (const Unconvertible& u : kUnconvertible) {
        SCOPED_TRACE(c.name + std::string(" / ") + c.members[i] + " / " +
                     u.name);
        engine.ClearCalls();
        Json::Value request = RequestWith(c, "v-");
        request[c.members[i]] = u.utf8;
        std::string answer = Text(((*bridge).*(c.call))(request));
        if (ConvertsExactly(c)) {
          EXPECT_EQ(engine.CallCount(c.ordinal), 0);
          EXPECT_EQ(answer, RefusedMemberAnswer(c.name, c.members[i],
                                                "does not convert"));
        } else {
          // Identifiers and other texts keep the replacing conversion
          // (whose replacements are the system's own).
          ASSERT_EQ(engine.CallCount(c.ordinal), 1);
          EXPECT_EQ(engine.Args(c.ordinal, 0)[i], Utf8ToAnsi(u.utf8));
        }
      }
    }
  }
}

TEST_F(WrapperTest, RefusedMemberIsNamedToTheCaller) {
  bridge->inputCodePage = kCodePageUtf8;
  Json::Value request(Json::objectValue);
  request["certType"] = "SignCert";
  request["sourceFilePath"] = "caf\xc3\xa9.txt";
  request["outFileName"] = "out.sig";
  request["algorithm"] = "SHA256";
  request["certID"] = "id";
  request["beString"] = "FALSE";
  std::string_view refused;
  bridge->GenerateSignatureFile(request, &refused);
  EXPECT_EQ(refused, "sourceFilePath");
  request["sourceFilePath"] = "cafe.txt";
  request["outFileName"] = "caf\xc3\xa9.sig";
  refused = {};
  bridge->GenerateSignatureFile(request, &refused);
  EXPECT_EQ(refused, "outFileName");
  EXPECT_EQ(engine.CallCount(41), 0);
  // Korean converts exactly and reaches the Engine; nothing is named.
  request["outFileName"] = "\xea\xb0\x80.sig";
  refused = {};
  bridge->GenerateSignatureFile(request, &refused);
  EXPECT_EQ(refused, "");
  ASSERT_EQ(engine.CallCount(41), 1);
  EXPECT_EQ(engine.Args(41, 0)[2], "\xb0\xa1.sig");
}

TEST_F(WrapperTest, KeyPasswordConvertsExactlyOrIsRefused) {
  bridge->inputCodePage = kCodePageUtf8;
  for (const Unconvertible& u : kUnconvertible) {
    SCOPED_TRACE(u.name);
    Json::Value request(Json::objectValue);
    request["signCert"] = "QUJD";
    request["signKey"] = "S0VZ";
    request["pwd"] = u.utf8;
    std::string_view refused;
    std::string answer =
        Text(bridge->SelectCertificateWithSave(request, &refused));
    EXPECT_EQ(refused, "pwd");
    EXPECT_EQ(answer, RefusedMemberAnswer("SelectCertificateWithSave", "pwd",
                                          "does not convert"));
  }
  EXPECT_EQ(engine.CallCount(207), 0);
  // With EUC-KR input the password's bytes go as they are.
  bridge->inputCodePage = kCodePageEucKr;
  Json::Value request(Json::objectValue);
  request["pwd"] = "p\xffss";
  bridge->SelectCertificateWithSave(request);
  ASSERT_EQ(engine.CallCount(207), 1);
  EXPECT_EQ(engine.Args(207, 0)[4], "p\xffss");
}

TEST_F(WrapperTest, AnswersAreConvertedByTheirRule) {
  const std::string kAnsiAnswer = "{\"m\":\"\xb0\xa1\"}";
  const std::string kUtf8Answer = "{\"m\":\"\xea\xb0\x80\"}";
  for (const WrapperCase& c : Cases()) {
    SCOPED_TRACE(c.name + std::string(" / ") + std::to_string(c.ordinal));
    for (int page : {kCodePageUtf8, kCodePageEucKr}) {
      bridge->outputCodePage = page;
      // The Engine speaks ANSI except under rule U, where it speaks UTF-8.
      const std::string& sent = c.rule == kU ? kUtf8Answer : kAnsiAnswer;
      engine.SetAnswerBytes(c.ordinal, sent);
      std::string got = Text(((*bridge).*(c.call))(RequestWith(c, "v")));
      bool converts = (c.rule == kA && page == kCodePageUtf8) ||
                      (c.rule == kU && page == kCodePageEucKr);
      const std::string& other = c.rule == kU ? kAnsiAnswer : kUtf8Answer;
      EXPECT_EQ(got, converts ? other : sent) << "output code page " << page;
    }
  }
}

TEST_F(WrapperTest, NullAnswerGivesTheLastErrorAnswerUnconverted) {
  bridge->outputCodePage = kCodePageUtf8;
  const std::string kLastError =
      "{\"ERROR_CODE\":\"1\",\"ERROR_MESSAGE\":\"\xb0\xa1\"}";
  engine.SetAnswerBytes(67, kLastError);
  for (const WrapperCase& c : Cases()) {
    SCOPED_TRACE(c.name + std::string(" / ") + std::to_string(c.ordinal));
    engine.SetAnswer(c.ordinal, nullptr);
    EXPECT_EQ(Text(((*bridge).*(c.call))(RequestWith(c, "v"))), kLastError);
  }
  // Neither answer: nothing at all.
  engine.SetAnswer(67, nullptr);
  EXPECT_EQ(bridge->ValidateCert(RequestWith(Cases()[13], "v")), nullptr);
}

class WrapperWithout67Test : public BridgeTest {
  EngineVariant engineVariant() const override {
    return EngineVariant::kWithout67;
  }
};

TEST_F(WrapperWithout67Test, NullAnswerWithoutLastErrorEntryIsNotLoaded) {
  engine.SetAnswer(82, nullptr);
  Json::Value request(Json::objectValue);
  request["certID"] = "x";
  EXPECT_EQ(Text(bridge->ValidateCert(request)), bridge->notLoadedAnswer);
}

TEST(WrapperNotLoadedTest, EveryWrapperAnswersNotLoadedWithoutAnEngine) {
  qorModule bridge;
  EXPECT_EQ(bridge.notLoadedAnswer,
            "{\"ERROR_CODE\" : \"00000000\",\"ERROR_MESSAGE\" : \"QorModule - "
            "Get a handle to the DLL module.., Fail.\"}");
  for (const WrapperCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Text((bridge.*(c.call))(RequestWith(c, "v"))),
              bridge.notLoadedAnswer);
  }
  Json::Value request(Json::objectValue);
  EXPECT_EQ(Text(bridge.SelectCertificate(request)), bridge.notLoadedAnswer);
  EXPECT_EQ(Text(bridge.SetEnvironment(request)), bridge.notLoadedAnswer);
  EXPECT_EQ(Text(bridge.SelectCertificateWithSave(request)),
            bridge.notLoadedAnswer);
}

TEST_F(WrapperTest, LoadWithSaveStripsArmourConvertsOnlyThePassword) {
  bridge->inputCodePage = kCodePageUtf8;
  Json::Value request(Json::objectValue);
  request["signCert"] =
      "-----BEGIN CERTIFICATE-----\r\nQUJD\r\nREVG\r\n-----END "
      "CERTIFICATE-----\r\n";
  request["signKey"] =
      "-----BEGIN ENCRYPTED PRIVATE KEY-----\nS0VZ\n-----END "
      "ENCRYPTED PRIVATE KEY-----\n";
  request["kmCert"] = "";
  request["kmKey"] = "\xea\xb0\x80";
  request["pwd"] = "\xea\xb0\x80";
  std::string answer = Text(bridge->SelectCertificateWithSave(request));
  auto args = engine.Args(207, 0);
  EXPECT_EQ(args[0], "QUJDREVG");
  EXPECT_EQ(args[1],
            "-----BEGIN ENCRYPTED PRIVATE KEY-----S0VZ-----END ENCRYPTED "
            "PRIVATE KEY-----");
  EXPECT_EQ(args[2], "");
  EXPECT_EQ(args[3], "\xea\xb0\x80");
  EXPECT_EQ(args[4], "\xb0\xa1");
  EXPECT_EQ(answer, "{\"certID\":\"stub-cert-id\"}");
}

TEST_F(WrapperTest, LoadWithSaveWrapsAnyIdentifierSafely) {
  Json::Value request(Json::objectValue);
  request["pwd"] = "p";
  std::string longID(300, 'a');
  engine.SetAnswer(207, longID.c_str());
  EXPECT_EQ(Text(bridge->SelectCertificateWithSave(request)),
            "{\"certID\":\"" + longID + "\"}");
  // A quote or a backslash is escaped, so the answer still reads back.
  engine.SetAnswer(207, "a\"b\\c");
  EXPECT_EQ(Text(bridge->SelectCertificateWithSave(request)),
            "{\"certID\":\"a\\\"b\\\\c\"}");
  // A null answer gives the last-error answer, not wrapped.
  engine.SetAnswer(207, nullptr);
  EXPECT_EQ(Text(bridge->SelectCertificateWithSave(request)),
            "{\"ERROR_CODE\":\"12345\",\"ERROR_MESSAGE\":\"stub failure\"}");
}

TEST_F(WrapperTest, SelectCertificateAnswersInStyledLayoutOrCancel) {
  Json::Value request(Json::objectValue);
  request["allowExpired"] = "N";
  dialog.SetChoice("chosen-id");
  EXPECT_EQ(Text(bridge->SelectCertificate(request)),
            "{\n   \"certID\" : \"chosen-id\"\n}\n");
  EXPECT_EQ(dialog.SelectArgs(0), (std::vector<std::string>{"", "N"}));
  dialog.SetChoice(nullptr);
  EXPECT_EQ(Text(bridge->SelectCertificate(request)),
            CannedAnswer(kCancelledCode, kCancelledMessage));
}

TEST_F(WrapperTest, SetEnvironmentSetsCodePagesAndPassesTheLocale) {
  Json::Value request(Json::objectValue);
  request["inCharset"] = "utf8";
  request["outCharset"] = "euckr";
  request["qorLocale"] = "KR";
  EXPECT_EQ(Text(bridge->SetEnvironment(request)),
            "{\"setEnvironment\" : \"true\"}");
  EXPECT_EQ(bridge->inputCodePage, kCodePageUtf8);
  EXPECT_EQ(bridge->outputCodePage, kCodePageEucKr);
  EXPECT_EQ(engine.LastArg(3, 0), "LOCALE");
  EXPECT_EQ(engine.LastArg(3, 10), "KR");
}

}  // namespace
}  // namespace wendrel::testing
