#include "cert/loading.h"

#include <json/value.h>

#include "bridge/answer.h"
#include "bridge/qor_module.h"
#include "cert/cert_manager.h"
#include "cert/requests.h"
#include "common/diagnostic.h"
#include "common/error_codes.h"
#include "common/globals.h"

namespace wendrel {

// The manager must exist: it is used here without a test, and LoadFromTexts checks it beforehand.
// On 2002 and 2003 the manager is not touched and keeps its earlier content.
int32_t InstallLoadedCert(const std::string& certID) {
  ResultPtr info = RequestSignCertInfo(certID);
  if (info == nullptr) {
    return kCertInfoMissing;
  }
  // LoadCertInfo refuses such an answer too, but testing here first gives 2003 instead of 2004.
  if (!GetAnswerValue(info.get(), "ERROR_CODE").empty()) {
    return kCertInfoError;
  }
  if (Globals().certManager->LoadCertInfo(certID, info.get()) != 0) {
    return kCertInfoStoreFailed;
  }
  return kSuccess;
}

ResultPtr LoadFromTexts(const char* signCert, const char* signKey,
                        const char* kmCert, const char* kmKey,
                        const char* password, int32_t& code) {
  if (signCert == nullptr || signKey == nullptr || kmCert == nullptr ||
      kmKey == nullptr || password == nullptr) {
    code = kNullArgument;
    return nullptr;
  }
  GlobalObjects& globals = Globals();
  if (globals.bridge == nullptr) {
    code = kNoEngineBridge;
    return nullptr;
  }
  if (globals.certManager == nullptr) {
    code = kNoCertManager;
    return nullptr;
  }
  Json::Value request(Json::objectValue);
  // StaticString keeps the caller's pointer without copying, so the five texts must stay valid
  // while request is in use.
  request["signCert"] = Json::StaticString(signCert);
  request["signKey"] = Json::StaticString(signKey);
  request["kmCert"] = Json::StaticString(kmCert);
  request["kmKey"] = Json::StaticString(kmKey);
  request["pwd"] = Json::StaticString(password);
  // A password that does not convert exactly would unlock the key of
  // another password ("p?ss" for "p\xFFss"): refused before the Engine.
  std::string_view refused;
  ResultPtr answer =
      globals.bridge->SelectCertificateWithSave(request, &refused);
  if (!refused.empty()) {
    code = kInvalidArgument;
    return nullptr;
  }
  std::string certID = GetAnswerValue(answer.get(), "certID");
  if (certID.empty()) {
    // This export has always shared its label with the dialog's.
    WriteFailureLine("LoadUserKeyCertDlg : ", answer.get());
    code = kLoadFailed;
    return nullptr;
  }
  // certID is a separate string, so the answer can be freed before the next request.
  answer.reset();
  code = InstallLoadedCert(certID);
  return code == kSuccess ? ResultPtr(CopyResult(certID)) : nullptr;
}

void UnloadCurrentCert() {
  GlobalObjects& globals = Globals();
  if (globals.certManager == nullptr) {
    return;
  }
  // The identifier has to be read before Reset clears it. Reset runs even when there is no bridge
  // to tell.
  std::string certID = globals.certManager->GetCertID();
  if (!certID.empty() && globals.bridge != nullptr) {
    Json::Value request(Json::objectValue);
    request["certID"] = certID;
    globals.bridge->InitCert(request);
  }
  globals.certManager->Reset();
}

}  // namespace wendrel
