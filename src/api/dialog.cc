// Export of loading the user's certificate through the selection dialog.
#include <json/value.h>

#include <string>

#include "bridge/answer.h"
#include "bridge/qor_module.h"
#include "cert/loading.h"
#include "common/diagnostic.h"
#include "common/export_frame.h"
#include "common/globals.h"
#include "policy/policy_config.h"
#include "wendrelPyx.h"

using wendrel::ResultPtr;

extern "C" {

char* LoadUserKeyCertDlg(void) {
  return wendrel::ExportText([](int32_t& code) -> ResultPtr {
    wendrel::GlobalObjects& globals = wendrel::Globals();
    if (globals.bridge == nullptr) {
      code = wendrel::kNoEngineBridge;
      return nullptr;
    }
    // This export has always reported a missing manager as "no identifier".
    if (globals.certManager == nullptr) {
      code = wendrel::kNoCertID;
      return nullptr;
    }
    if (globals.policyConfig == nullptr) {
      code = wendrel::kNoPolicyConfig;
      return nullptr;
    }
    Json::Value request(Json::objectValue);
    request["allowExpired"] = globals.policyConfig->GetAllowExpired();
    ResultPtr answer = globals.bridge->SelectCertificate(request);
    std::string certID = wendrel::GetAnswerValue(answer.get(), "certID");
    if (certID.empty()) {
      // A cancelled dialog ends here too; the previous certificate stays.
      wendrel::WriteFailureLine("LoadUserKeyCertDlg : ", answer.get());
      code = wendrel::kSelectFailed;
      return nullptr;
    }
    answer.reset();
    code = wendrel::InstallLoadedCert(certID);
    if (code != wendrel::kSuccess) {
      return nullptr;
    }
    ResultPtr result(wendrel::CopyResult(certID));
    if (result == nullptr) {
      code = wendrel::kInternalFailure;
    }
    return result;
  });
}

}  // extern "C"
