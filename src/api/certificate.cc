// Exports of the user's certificate: loading, queries, information,
// validation.
#include <json/value.h>

#include "bridge/answer.h"
#include "bridge/qor_module.h"
#include "cert/cert_manager.h"
#include "cert/loading.h"
#include "cert/requests.h"
#include "common/diagnostic.h"
#include "common/export_frame.h"
#include "common/globals.h"
#include "wendrelPyx.h"

using wendrel::CertManager;
using wendrel::ExportCode;
using wendrel::ExportText;
using wendrel::ExportValue;
using wendrel::Globals;
using wendrel::ResultPtr;

namespace {

// The Engine's "isLoadedCert" answer for an identifier: non-empty text of
// any content means loaded.
bool EngineHolds(const char* certID) {
  // Uses the bridge without a null check, so a caller must first make sure Globals().bridge is
  // set, as both callers here do.
  Json::Value request(Json::objectValue);
  // StaticString stores the pointer without copying the text, so certID has to stay valid until
  // the bridge call returns.
  request["ID"] = Json::StaticString(certID);
  ResultPtr answer = Globals().bridge->IsLoadedCert(request);
  return !wendrel::GetAnswerValue(answer.get(), "isLoadedCert").empty();
}

// Shared body of GetCertInfomation and the shortcuts that pass a fixed name. The checks run in
// order, so a null name gives kNullArgument even when there is no manager. The value comes from
// the manager, and the Engine is not asked whether it still holds the certificate.
char* CertInfoByName(const char* name) {
  return ExportText([&](int32_t& code) -> ResultPtr {
    if (name == nullptr) {
      code = wendrel::kNullArgument;
      return nullptr;
    }
    CertManager* manager = Globals().certManager;
    if (manager == nullptr) {
      code = wendrel::kNoCertManager;
      return nullptr;
    }
    if (!manager->IsLoaded()) {
      code = wendrel::kNoCertID;
      return nullptr;
    }
    ResultPtr value(wendrel::CopyResult(manager->GetInfoByName(name)));
    // A null copy means there is no text to hand out, and is reported as a failure so that the
    // caller's NULL never comes with a success code.
    code = value != nullptr ? wendrel::kSuccess : wendrel::kCertInfoGetFailed;
    return value;
  });
}

}  // namespace

extern "C" {

char* LoadUserKeyCert(const char* signCert, const char* signKey,
                      const char* kmCert, const char* kmKey,
                      const char* password) {
  return ExportText([&](int32_t& code) {
    return wendrel::LoadFromTexts(signCert, signKey, kmCert, kmKey, password,
                                  code);
  });
}

void UnloadUserKeyCert(void) {
  ExportCode([] {
    wendrel::UnloadCurrentCert();
    // The code is success whatever the unload found, so unloading with no certificate loaded is
    // not reported as an error.
    return wendrel::kSuccess;
  });
}

char* AllowExpiredCert(const char* allowExpired) {
  // Passes the setting on and leaves the last-error slot alone.
  try {
    // This export does without the Export helpers, so it needs its own catch to keep exceptions
    // from crossing the C boundary.
    wendrel::qorModule* bridge = Globals().bridge;
    if (bridge == nullptr || allowExpired == nullptr) {
      return nullptr;
    }
    Json::Value request(Json::objectValue);
    request["allowExpiredCert"] = Json::StaticString(allowExpired);
    // release() hands the buffer to the caller, who frees it with MEMFree; otherwise ResultPtr
    // would free it on return.
    return bridge->AllowExpiredCert(request).release();
  } catch (...) {
    return nullptr;
  }
}

int32_t IsLoadedCertID(const char* certID) {
  return ExportValue<int32_t>(0, [&](int32_t& code) -> int32_t {
    // The manager is only tested for presence here; the answer itself comes from the Engine.
    if (Globals().certManager == nullptr) {
      code = wendrel::kNoCertManager;
      return 0;
    }
    if (Globals().bridge == nullptr) {
      code = wendrel::kNoEngineBridge;
      return 0;
    }
    if (certID == nullptr) {
      code = wendrel::kNullArgument;
      return 0;
    }
    bool loaded = EngineHolds(certID);
    // A 0 result covers both an unknown identifier and a failed check; the code tells them apart,
    // with kCertNotFound for the former.
    code = loaded ? wendrel::kSuccess : wendrel::kCertNotFound;
    return loaded ? 1 : 0;
  });
}

char* GetLoadedCertID(void) {
  return ExportText([](int32_t& code) -> ResultPtr {
    CertManager* manager = Globals().certManager;
    if (manager == nullptr) {
      code = wendrel::kNoCertManager;
      return nullptr;
    }
    if (Globals().bridge == nullptr) {
      code = wendrel::kNoEngineBridge;
      return nullptr;
    }
    std::string certID = manager->GetCertID();
    if (certID.empty()) {
      code = wendrel::kNoCertID;
      return nullptr;
    }
    // The manager's identifier alone is not enough: it is returned only if the Engine confirms
    // that it still holds that certificate.
    if (!EngineHolds(certID.c_str())) {
      code = wendrel::kCertNotFound;
      return nullptr;
    }
    code = wendrel::kSuccess;
    return ResultPtr(wendrel::CopyResult(certID));
  });
}

char* GetCertInfomation(const char* name) { return CertInfoByName(name); }

char* GetCertUserSign(void) {
  return ExportText([](int32_t& code) -> ResultPtr {
    CertManager* manager = Globals().certManager;
    if (manager == nullptr) {
      code = wendrel::kNoCertManager;
      return nullptr;
    }
    if (!manager->IsLoaded()) {
      code = wendrel::kNoCertID;
      return nullptr;
    }
    ResultPtr value(
        wendrel::CopyResult(manager->GetField(CertManager::kCertPEM)));
    // Unlike the lookups by name, a missing value here gives kUnknownFailure, not
    // kCertInfoGetFailed.
    code = value != nullptr ? wendrel::kSuccess : wendrel::kUnknownFailure;
    return value;
  });
}

char* GetCertUserKM(void) { return CertInfoByName("encryptCertPEM"); }
char* GetCertSubjectDN(void) { return CertInfoByName("userDN"); }
char* GetCertUserKeyRNumber(void) { return CertInfoByName("vidRandom"); }
char* GetCertSerialNumber(void) { return CertInfoByName("serial"); }
char* GetCertValidateFrom(void) { return CertInfoByName("validateFrom"); }
char* GetCertValidateTo(void) { return CertInfoByName("validateTo"); }

int32_t ValidateCertificate(void) {
  return ExportCode([]() -> int32_t {
    wendrel::GlobalObjects& globals = Globals();
    if (globals.bridge == nullptr) {
      return wendrel::kNoEngineBridge;
    }
    std::string certID;
    // Fills certID for the request below; a failure code goes back unchanged and the Engine is not
    // asked to validate.
    if (int32_t code = wendrel::CheckLoadedCertificate(&certID);
        code != wendrel::kSuccess) {
      return code;
    }
    Json::Value request(Json::objectValue);
    request["certID"] = certID;
    ResultPtr answer = globals.bridge->ValidateCert(request);
    // Only the exact text "true" is a pass; an empty answer, "TRUE" or "1" all take the failure
    // path.
    if (wendrel::GetAnswerValue(answer.get(), "validateCert") == "true") {
      return wendrel::kSuccess;
    }
    int32_t code = wendrel::GetEngineErrorCode(answer.get());
    // Mapped Engine codes go through as they are, so the caller learns the cause; only an unmapped
    // one becomes the general kValidateFailed.
    if (code == wendrel::kUnmappedEngineError) {
      code = wendrel::kValidateFailed;
    }
    wendrel::WriteFailureLine("ValidateCert : ", answer.get());
    return code;
  });
}

}  // extern "C"
