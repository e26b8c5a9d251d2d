// Exports of text signatures, PKCS #7 signed data and file signatures.
#include <json/value.h>

#include <string>
#include <string_view>

#include "bridge/answer.h"
#include "bridge/armour.h"
#include "bridge/qor_module.h"
#include "cert/requests.h"
#include "common/diagnostic.h"
#include "common/export_frame.h"
#include "common/globals.h"
#include "sign/file_flags.h"
#include "sign/names.h"
#include "sign/verdict.h"
#include "wendrelPyx.h"

using wendrel::ExportCode;
using wendrel::ExportText;
using wendrel::Globals;
using wendrel::ResultPtr;

namespace {

// The state checks of the exports that sign with the loaded certificate and
// test the bridge first: 1001, then those of CheckLoadedCertificate.
int32_t CheckSigningState(std::string* certID) {
  if (Globals().bridge == nullptr) {
    return wendrel::kNoEngineBridge;
  }
  return wendrel::CheckLoadedCertificate(certID);
}

// The answer member as a result buffer; when it is empty, the failure code
// and the export's diagnostic line.
ResultPtr MemberOrFailure(const ResultPtr& answer, std::string_view member,
                          int32_t failureCode, std::string_view label,
                          int32_t& code) {
  ResultPtr value(wendrel::CopyAnswerValue(answer.get(), member));
  if (value == nullptr) {
    code = failureCode;
    wendrel::WriteFailureLine(label, answer.get());
    return nullptr;
  }
  code = wendrel::kSuccess;
  return value;
}

// The code of a verification: 0 unless the Engine refused it (an empty
// member or "false"); then the diagnostic line and the failure code, or the
// mapped Engine error number for the operations that report those.
enum class EngineErrors { kIgnored, kMapped };
int32_t JudgeVerification(const ResultPtr& answer, std::string_view member,
                          std::string_view label, int32_t failureCode,
                          EngineErrors engineErrors = EngineErrors::kIgnored) {
  if (!wendrel::IsRefusedVerdict(
          wendrel::GetAnswerValue(answer.get(), member))) {
    return wendrel::kSuccess;
  }
  wendrel::WriteFailureLine(label, answer.get());
  return engineErrors == EngineErrors::kMapped
             ? wendrel::EngineFailureCode(answer.get(), failureCode)
             : failureCode;
}

// A file signature request whose member did not convert exactly: a path
// of a file to read is reported as a file that cannot be read (under the
// name the caller gave, there is none the Engine could open), anything else
// as an invalid argument. Either way no file was opened or written.
int32_t RefusedPathCode(std::string_view member) {
  return member == "sourceFilePath" || member == "signatureFilePath"
             ? wendrel::kFileAccessFailed
             : wendrel::kInvalidArgument;
}

}  // namespace

extern "C" {

char* GenerateDigitalSignature(const char* algorithm, const char* text) {
  return ExportText([&](int32_t& code) -> ResultPtr {
    if (algorithm == nullptr || text == nullptr) {
      code = wendrel::kNullArgument;
      return nullptr;
    }
    std::string certID;
    code = CheckSigningState(&certID);
    if (code != wendrel::kSuccess) {
      return nullptr;
    }
    // The text is referred to, not copied: it can be megabytes.
    Json::Value request(Json::objectValue);
    request["certType"] = "SignCert";
    request["sourceString"] = Json::StaticString(text);
    request["algorithm"] = Json::StaticString(algorithm);
    request["certID"] = certID;
    std::string_view refused;
    ResultPtr answer =
        Globals().bridge->GenerateSignatureData(request, &refused);
    if (!refused.empty()) {
      code = wendrel::kInvalidArgument;
      return nullptr;
    }
    return MemberOrFailure(answer, "generateSignatureData",
                           wendrel::kSignFailed,
                           "GenerateDigitalSignature : ", code);
  });
}

int32_t VerifyDigitalSignature(const char* algorithm, const char* text,
                               const char* signature) {
  return ExportCode([&]() -> int32_t {
    wendrel::GlobalObjects& globals = Globals();
    if (algorithm == nullptr || text == nullptr || signature == nullptr) {
      return wendrel::kNullArgument;
    }
    // No bridge test of its own: without Initialize this reports 1003.
    std::string certID;
    if (int32_t code = wendrel::CheckLoadedCertificate(&certID);
        code != wendrel::kSuccess) {
      return code;
    }
    Json::Value request(Json::objectValue);
    request["certType"] = "SignCert";
    request["sourceString"] = Json::StaticString(text);
    request["signatureString"] = Json::StaticString(signature);
    request["algorithm"] = Json::StaticString(algorithm);
    request["certID"] = certID;
    std::string_view refused;
    ResultPtr answer = globals.bridge->VerifySignatureData(request, &refused);
    if (!refused.empty()) {
      return wendrel::kInvalidArgument;
    }
    return JudgeVerification(
        answer, "verifySignatureData",
        "VerifyDigitalSignature : ", wendrel::kVerifyFailed);
  });
}

int32_t VerifyDigitalSignatureEx(const char* algorithm, const char* text,
                                 const char* signature, const char* certPem) {
  return ExportCode([&]() -> int32_t {
    if (algorithm == nullptr || text == nullptr || signature == nullptr ||
        certPem == nullptr) {
      return wendrel::kNullArgument;
    }
    wendrel::qorModule* bridge = Globals().bridge;
    if (bridge == nullptr) {
      return wendrel::kNoEngineBridge;
    }
    std::string certificate = certPem;
    wendrel::StripArmour(certificate);
    Json::Value request(Json::objectValue);
    request["certType"] = "SignCert";
    request["sourceString"] = Json::StaticString(text);
    request["signatureString"] = Json::StaticString(signature);
    request["algorithm"] = Json::StaticString(algorithm);
    request["certPem"] = Json::StaticString(certificate.c_str());
    std::string_view refused;
    ResultPtr answer = bridge->VerifySignatureDataEx(request, &refused);
    if (!refused.empty()) {
      return wendrel::kInvalidArgument;
    }
    return JudgeVerification(
        answer, "verifySignatureDataEx",
        "VerifyDigitalSignatureEx : ", wendrel::kVerifyExFailed);
  });
}

char* GeneratePKCS7Signature(const char* text) {
  return ExportText([&](int32_t& code) -> ResultPtr {
    if (text == nullptr) {
      code = wendrel::kNullArgument;
      return nullptr;
    }
    std::string certID;
    code = CheckSigningState(&certID);
    if (code != wendrel::kSuccess) {
      return nullptr;
    }
    Json::Value request(Json::objectValue);
    request["certType"] = "SignCert";
    request["sourceString"] = Json::StaticString(text);
    request["certID"] = certID;
    std::string_view refused;
    ResultPtr answer =
        Globals().bridge->GeneratePKCS7SignedData(request, &refused);
    if (!refused.empty()) {
      code = wendrel::kInvalidArgument;
      return nullptr;
    }
    // The Engine's text goes out as it is: no armour is added.
    return MemberOrFailure(answer, wendrel::kPKCS7SignMember,
                           wendrel::kPKCS7SignFailed, wendrel::kPKCS7SignLabel,
                           code);
  });
}

int32_t VerifyPKCS7Signature(const char* signedData) {
  return ExportCode([&]() -> int32_t {
    if (signedData == nullptr) {
      return wendrel::kNullArgument;
    }
    wendrel::qorModule* bridge = Globals().bridge;
    if (bridge == nullptr) {
      return wendrel::kNoEngineBridge;
    }
    // Signed data may come bare or as PEM with any line breaks.
    std::string bare = signedData;
    wendrel::StripArmour(bare);
    Json::Value request(Json::objectValue);
    request["signedString"] = Json::StaticString(bare.c_str());
    ResultPtr answer = bridge->VerifyPKCS7SignedData(request);
    return JudgeVerification(answer, wendrel::kPKCS7VerifyMember,
                             wendrel::kPKCS7VerifyLabel,
                             wendrel::kVerifyFailed);
  });
}

char* GenerateDigitalSignatureFile(const char* algorithm, const char* beString,
                                   const char* sourcePath,
                                   const char* outFileName) {
  return ExportText([&](int32_t& code) -> ResultPtr {
    wendrel::GlobalObjects& globals = Globals();
    if (algorithm == nullptr || sourcePath == nullptr || beString == nullptr) {
      code = wendrel::kNullArgument;
      return nullptr;
    }
    if (outFileName == nullptr && wendrel::NeedsOutputFileName(beString)) {
      code = wendrel::kNullArgument;
      return nullptr;
    }
    if (!wendrel::IsFlagText(beString)) {
      code = wendrel::kInvalidArgument;
      return nullptr;
    }
    // No bridge test of its own: without Initialize this reports 1003.
    std::string certID;
    code = wendrel::CheckLoadedCertificate(&certID);
    if (code != wendrel::kSuccess) {
      return nullptr;
    }
    Json::Value request(Json::objectValue);
    request["certType"] = "SignCert";
    request["sourceFilePath"] = Json::StaticString(sourcePath);
    request["outFileName"] =
        Json::StaticString(outFileName != nullptr ? outFileName : "");
    request["beString"] = Json::StaticString(beString);
    request["algorithm"] = Json::StaticString(algorithm);
    request["certID"] = certID;
    std::string_view refused;
    ResultPtr answer = globals.bridge->GenerateSignatureFile(request, &refused);
    if (!refused.empty()) {
      code = RefusedPathCode(refused);
      return nullptr;
    }
    ResultPtr signature(
        wendrel::CopyAnswerValue(answer.get(), wendrel::kFileSignMember));
    if (signature == nullptr) {
      code = wendrel::EngineFailureCode(answer.get(), wendrel::kFileSignFailed);
      wendrel::WriteFailureLine(wendrel::kFileSignLabel, answer.get());
      return nullptr;
    }
    code = wendrel::kSuccess;
    return signature;
  });
}

int32_t VerifyDigitalSignatureFile(const char* algorithm,
                                   const char* sourcePath,
                                   const char* signaturePath) {
  return ExportCode([&]() -> int32_t {
    wendrel::GlobalObjects& globals = Globals();
    if (algorithm == nullptr || sourcePath == nullptr ||
        signaturePath == nullptr) {
      return wendrel::kNullArgument;
    }
    std::string certID;
    if (int32_t code = wendrel::CheckLoadedCertificate(&certID);
        code != wendrel::kSuccess) {
      return code;
    }
    Json::Value request(Json::objectValue);
    request["certType"] = "SignCert";
    request["sourceFilePath"] = Json::StaticString(sourcePath);
    request["signatureFilePath"] = Json::StaticString(signaturePath);
    request["algorithm"] = Json::StaticString(algorithm);
    request["certID"] = certID;
    std::string_view refused;
    ResultPtr answer = globals.bridge->VerifySignatureFile(request, &refused);
    if (!refused.empty()) {
      return RefusedPathCode(refused);
    }
    return JudgeVerification(answer, wendrel::kFileVerifyMember,
                             wendrel::kFileVerifyLabel,
                             wendrel::kFileVerifyFailed, EngineErrors::kMapped);
  });
}

}  // extern "C"
