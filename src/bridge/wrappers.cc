// The request wrappers of the bridge, each stated as data for RunWrapper,
// and the three that do more than one Engine call's worth of work.
#include <json/writer.h>

#include <cstring>

#include "bridge/canned_answers.h"
#include "bridge/charset.h"
#include "bridge/ordinals.h"
#include "bridge/qor_module.h"
#include "bridge/request_wrapper.h"

namespace wendrel {
namespace {

// Shorthands for the member table: tested (empty gives the wrapper's canned
// answer), converted (UTF-8 callers' texts become ANSI), exact (converted
// without replacement or refused), source (the caller's text to sign, verify
// or time-stamp: exact and bounded in length).
constexpr RequestMember Tested(std::string_view name) {
  return {name, name, Conversion::kReplacing};
}
constexpr RequestMember Plain(std::string_view name) {
  return {name, {}, Conversion::kNone};
}
constexpr RequestMember Converted(std::string_view name) {
  return {name, {}, Conversion::kReplacing};
}
constexpr RequestMember Exact(std::string_view name) {
  return {name, name, Conversion::kExact};
}
constexpr RequestMember ExactUntested(std::string_view name) {
  return {name, {}, Conversion::kExact};
}
constexpr RequestMember Source(std::string_view name, bool tested = true) {
  return {name, tested ? name : std::string_view(), Conversion::kExact, false,
          {}, true};
}

const WrapperDefinition kSetCommonInfo = {
    "SetCommonInfo",
    ordinal::kSetCommonInfo,
    {Plain("caIP"), Plain("caCmpPort"), Plain("anyPolicy"), Plain("policies")},
    AnswerRule::kNone};

const WrapperDefinition kInitCert = {
    "InitCert", ordinal::kInitCert, {Converted("certID")}, AnswerRule::kAnsi};

// Only the password is tested and converted; the certificate and key texts
// lose their armour and line breaks and are passed on as they are.
const WrapperDefinition kSelectCertificateWithSave = {
    "SelectCertificateWithSave",
    ordinal::kSelectCertificateWithSave,
    {{"signCert", {}, Conversion::kNone, true},
     {"signKey", {}, Conversion::kNone, true},
     {"kmCert", {}, Conversion::kNone, true},
     {"kmKey", {}, Conversion::kNone, true},
     Exact("pwd")},
    AnswerRule::kAnsi,
    /*wrapsIdentifier=*/true};

// The message names the member in lower case.
const WrapperDefinition kIsLoadedCert = {"IsLoadedCert",
                                         ordinal::kIsLoadedCert,
                                         {{"ID", "id", Conversion::kReplacing}},
                                         AnswerRule::kUtf8};

const WrapperDefinition kViewCertInfomationWithVID = {
    "ViewCertInfomationWithVID",
    ordinal::kViewCertInfo,
    {Converted("certType"),
     Tested("certID"),
     {"isViewVID", {}, Conversion::kReplacing, false, "0"}},
    AnswerRule::kUtf8};

const WrapperDefinition kGeneratePKCS7SignedData = {
    "GeneratePKCS7SignedData",
    ordinal::kGeneratePKCS7SignedData,
    {Exact("certType"), Source("sourceString"), Exact("certID")},
    AnswerRule::kAnsi,
    /*wrapsIdentifier=*/false,
    /*lendsAnswer=*/true};

const WrapperDefinition kVerifyPKCS7SignedData = {
    "VerifyPKCS7SignedData",
    ordinal::kVerifyPKCS7SignedData,
    {{"signedString", "signedString", Conversion::kNone}},
    AnswerRule::kAnsi};

const WrapperDefinition kGenerateSignatureData = {
    "GenerateSignatureData",
    ordinal::kGenerateSignatureData,
    {Exact("certType"), Source("sourceString"), Exact("algorithm"),
     Exact("certID")},
    AnswerRule::kAnsi};

const WrapperDefinition kVerifySignatureData = {
    "VerifySignatureData",
    ordinal::kVerifySignatureData,
    {Exact("certType"), Exact("signatureString"), Source("sourceString"),
     Exact("algorithm"), Exact("certID")},
    AnswerRule::kAnsi};

const WrapperDefinition kVerifySignatureDataEx = {
    "VerifySignatureDataEx",
    ordinal::kVerifySignatureDataEx,
    {ExactUntested("certType"), Exact("signatureString"),
     Source("sourceString"), Exact("algorithm"), Exact("certPem")},
    AnswerRule::kAnsi};

const WrapperDefinition kGenerateSignatureFile = {
    "GenerateSignatureFile",
    ordinal::kGenerateSignatureFile,
    {Exact("certType"), Exact("sourceFilePath"), ExactUntested("outFileName"),
     Exact("algorithm"), Exact("certID"), ExactUntested("beString")},
    AnswerRule::kAnsi};

const WrapperDefinition kVerifySignatureFile = {
    "VerifySignatureFile",
    ordinal::kVerifySignatureFile,
    {Exact("certType"), Exact("signatureFilePath"), Exact("sourceFilePath"),
     Exact("algorithm"), Exact("certID")},
    AnswerRule::kAnsi};

// Key, IV and data are Base64 text: never converted. Both directions name
// the encryption wrapper in their messages.
const std::initializer_list<RequestMember> kSymmetricMembers = {
    {"algorithm", "algorithm", Conversion::kNone},
    {"key", "key", Conversion::kNone},
    {"iv", "iv", Conversion::kNone},
    {"data", "data", Conversion::kNone}};

const WrapperDefinition kSymmetricEncryptData = {
    "SymmetricEncryptData",
    ordinal::kSymmetricEncrypt,
    kSymmetricMembers,
    AnswerRule::kAnsi,
    /*wrapsIdentifier=*/false,
    /*lendsAnswer=*/true};

const WrapperDefinition kSymmetricDecryptData = {
    "SymmetricEncryptData",
    ordinal::kSymmetricDecrypt,
    kSymmetricMembers,
    AnswerRule::kAnsi,
    /*wrapsIdentifier=*/false,
    /*lendsAnswer=*/true};

const WrapperDefinition kValidateCert = {"ValidateCert",
                                         ordinal::kValidateCert,
                                         {Tested("certID")},
                                         AnswerRule::kAnsi};

const WrapperDefinition kGenerateTimeStamp = {
    "GenerateTimeStamp",
    ordinal::kGenerateTimeStamp,
    {Source("plainText", /*tested=*/false), Plain("Name"), Plain("ID"), Plain("Passwd"),
     Plain("Url"), Plain("Port"), Plain("HashAlgo")},
    AnswerRule::kAnsi};

const WrapperDefinition kAllowExpiredCert = {"AllowExpiredCert",
                                             ordinal::kAllowExpiredCert,
                                             {Plain("allowExpiredCert")},
                                             AnswerRule::kAnsi};

std::string TextMember(const Json::Value& request, const char* name) {
  const Json::Value* value = request.find(name, name + std::strlen(name));
  return value == nullptr || value->isNull() ? std::string()
                                             : value->asString();
}

}  // namespace

ResultPtr qorModule::SelectCertificate(const Json::Value& request) {
  using SelectEntry = const char* (*)(const char*, const char*);
  auto select = reinterpret_cast<SelectEntry>(DialogEntry(kDialogSelect));
  if (select == nullptr) {
    return NotLoaded();
  }
  std::string certID = TextMember(request, "certID");
  std::string allowExpired = TextMember(request, "allowExpired");
  const char* chosen = select(certID.c_str(), allowExpired.c_str());
  if (chosen == nullptr) {
    return ResultPtr(
        CopyResult(CannedAnswer(kCancelledCode, kCancelledMessage)));
  }
  // The layout of JSON's styled writer: three-blank indent, blanks around
  // the colon, a final line feed.
  std::string answer = "{\n   \"certID\" : ";
  answer += Json::valueToQuotedString(chosen);
  answer += "\n}\n";
  return ResultPtr(CopyResult(answer));
}

ResultPtr qorModule::SetEnvironment(const Json::Value& request) {
  if (!engineModule.IsLoaded()) {
    return NotLoaded();
  }
  inputCodePage = CodePageOfCharset(TextMember(request, "inCharset"));
  outputCodePage = CodePageOfCharset(TextMember(request, "outCharset"));
  std::string locale = TextMember(request, "qorLocale");
  using LocaleEntry =
      const char* (*)(const char*, const char*, const char*, const char*,
                      const char*, const char*, const char*, const char*,
                      const char*, const char*, const char*);
  if (auto entry = reinterpret_cast<LocaleEntry>(
          EngineEntry(ordinal::kSetEnvironment))) {
    entry("LOCALE", "", "", "", "", "", "", "", "", "", locale.c_str());
  }
  return ResultPtr(CopyResult(kEnvironmentAnswer));
}

ResultPtr qorModule::SetCommonInfo(const Json::Value& request) {
  return RunWrapper(*this, kSetCommonInfo, request);
}
ResultPtr qorModule::InitCert(const Json::Value& request) {
  return RunWrapper(*this, kInitCert, request);
}
ResultPtr qorModule::SelectCertificateWithSave(const Json::Value& request) {
  return RunWrapper(*this, kSelectCertificateWithSave, request);
}
ResultPtr qorModule::SelectCertificateWithSave(const Json::Value& request,
                                   std::string_view* refusedMember) {
  return RunWrapper(*this, kSelectCertificateWithSave, request, refusedMember);
}
ResultPtr qorModule::IsLoadedCert(const Json::Value& request) {
  return RunWrapper(*this, kIsLoadedCert, request);
}
ResultPtr qorModule::ViewCertInfomationWithVID(const Json::Value& request) {
  return RunWrapper(*this, kViewCertInfomationWithVID, request);
}
ResultPtr qorModule::GeneratePKCS7SignedData(const Json::Value& request) {
  return RunWrapper(*this, kGeneratePKCS7SignedData, request);
}
ResultPtr qorModule::GeneratePKCS7SignedData(const Json::Value& request,
                                   std::string_view* refusedMember) {
  return RunWrapper(*this, kGeneratePKCS7SignedData, request, refusedMember);
}
ResultPtr qorModule::VerifyPKCS7SignedData(const Json::Value& request) {
  return RunWrapper(*this, kVerifyPKCS7SignedData, request);
}
ResultPtr qorModule::GenerateSignatureData(const Json::Value& request) {
  return RunWrapper(*this, kGenerateSignatureData, request);
}
ResultPtr qorModule::GenerateSignatureData(const Json::Value& request,
                                   std::string_view* refusedMember) {
  return RunWrapper(*this, kGenerateSignatureData, request, refusedMember);
}
ResultPtr qorModule::VerifySignatureData(const Json::Value& request) {
  return RunWrapper(*this, kVerifySignatureData, request);
}
ResultPtr qorModule::VerifySignatureData(const Json::Value& request,
                                   std::string_view* refusedMember) {
  return RunWrapper(*this, kVerifySignatureData, request, refusedMember);
}
ResultPtr qorModule::VerifySignatureDataEx(const Json::Value& request) {
  return RunWrapper(*this, kVerifySignatureDataEx, request);
}
ResultPtr qorModule::VerifySignatureDataEx(const Json::Value& request,
                                   std::string_view* refusedMember) {
  return RunWrapper(*this, kVerifySignatureDataEx, request, refusedMember);
}
ResultPtr qorModule::GenerateSignatureFile(const Json::Value& request) {
  return RunWrapper(*this, kGenerateSignatureFile, request);
}
ResultPtr qorModule::GenerateSignatureFile(const Json::Value& request,
                                   std::string_view* refusedMember) {
  return RunWrapper(*this, kGenerateSignatureFile, request, refusedMember);
}
ResultPtr qorModule::VerifySignatureFile(const Json::Value& request) {
  return RunWrapper(*this, kVerifySignatureFile, request);
}
ResultPtr qorModule::VerifySignatureFile(const Json::Value& request,
                                   std::string_view* refusedMember) {
  return RunWrapper(*this, kVerifySignatureFile, request, refusedMember);
}
ResultPtr qorModule::SymmetricEncryptData(const Json::Value& request) {
  return RunWrapper(*this, kSymmetricEncryptData, request);
}
ResultPtr qorModule::SymmetricDecryptData(const Json::Value& request) {
  return RunWrapper(*this, kSymmetricDecryptData, request);
}
ResultPtr qorModule::SymmetricEncryptData(
    const Json::Value& request, std::span<const MeasuredMember> measured) {
  return RunWrapper(*this, kSymmetricEncryptData, request, nullptr, measured);
}
ResultPtr qorModule::SymmetricDecryptData(
    const Json::Value& request, std::span<const MeasuredMember> measured) {
  return RunWrapper(*this, kSymmetricDecryptData, request, nullptr, measured);
}
ResultPtr qorModule::ValidateCert(const Json::Value& request) {
  return RunWrapper(*this, kValidateCert, request);
}
ResultPtr qorModule::GenerateTimeStamp(const Json::Value& request) {
  return RunWrapper(*this, kGenerateTimeStamp, request);
}
ResultPtr qorModule::GenerateTimeStamp(const Json::Value& request,
                                   std::string_view* refusedMember) {
  return RunWrapper(*this, kGenerateTimeStamp, request, refusedMember);
}
ResultPtr qorModule::AllowExpiredCert(const Json::Value& request) {
  return RunWrapper(*this, kAllowExpiredCert, request);
}

}  // namespace wendrel
