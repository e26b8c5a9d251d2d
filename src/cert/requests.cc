#include "cert/requests.h"

#include <json/value.h>

#include "bridge/answer.h"
#include "bridge/qor_module.h"
#include "cert/cert_manager.h"
#include "common/error_codes.h"
#include "common/globals.h"

namespace wendrel {

ResultPtr RequestSignCertInfo(const std::string& certID) {
  Json::Value request(Json::objectValue);
  request["certType"] = "SignCert";
  request["certID"] = certID;
  request["isViewVID"] = "1";
  return Globals().bridge->ViewCertInfomationWithVID(request);
}

int CheckLoadedCert() {
  GlobalObjects& globals = Globals();
  if (globals.certManager == nullptr || globals.bridge == nullptr) {
    return 0;
  }
  std::string certID = globals.certManager->GetCertID();
  if (certID.empty()) {
    return 0;
  }
  Json::Value request(Json::objectValue);
  request["ID"] = certID;
  ResultPtr answer = globals.bridge->IsLoadedCert(request);
  return GetAnswerValue(answer.get(), "isLoadedCert").empty() ? 0 : 1;
}

}  // namespace wendrel

namespace wendrel {

std::string UsableCertID() {
  CertManager* manager = Globals().certManager;
  if (!manager->IsLoaded() || CheckLoadedCert() == 0) {
    return {};
  }
  return manager->GetCertID();
}

int32_t CheckLoadedCertificate(std::string* certID) {
  if (Globals().certManager == nullptr) {
    return kNoCertManager;
  }
  *certID = UsableCertID();
  return certID->empty() ? kNoCertID : kSuccess;
}

}  // namespace wendrel
