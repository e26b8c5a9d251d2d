// Exports of certificate policies: the allowed-policy list and the policy
// configuration file.
#include <json/value.h>

#include <string>

#include "api/path_exports.h"
#include "bridge/answer.h"
#include "bridge/qor_module.h"
#include "cert/cert_manager.h"
#include "common/diagnostic.h"
#include "common/export_frame.h"
#include "common/globals.h"
#include "config/build_sections.h"
#include "policy/allowed_policy.h"
#include "policy/policy_config.h"
#include "wendrelPyx.h"

using wendrel::ExportCode;
using wendrel::ExportText;
using wendrel::ExportValue;
using wendrel::Globals;
using wendrel::ResultPtr;

extern "C" {

uint32_t SetAllowedCert(const char* policies) {
  return static_cast<uint32_t>(ExportCode([&]() -> int32_t {
    // An empty list is refused like a null one, before the list object is touched, so the policies
    // set earlier stay in force.
    if (policies == nullptr || policies[0] == '\0') {
      return wendrel::kNullArgument;
    }
    wendrel::AllowedPolicy* allowed = Globals().allowedPolicy;
    if (allowed == nullptr) {
      return wendrel::kNoAllowedPolicy;
    }
    // SetPolicies reports success as 0; any other result becomes the single code
    // kAllowedSaveFailed.
    return allowed->SetPolicies(policies, "|") == 0
               ? wendrel::kSuccess
               : wendrel::kAllowedSaveFailed;
  }));
}

int32_t IsAllowedCert(void) {
  return ExportValue<int32_t>(0, [](int32_t& code) -> int32_t {
    wendrel::GlobalObjects& globals = Globals();
    // The list is tested before the certificate: with neither set, the caller sees kAllowedNotSet,
    // not kNoCertID. Each branch must set code, because the return value is derived from it at the
    // end.
    if (globals.allowedPolicy == nullptr) {
      code = wendrel::kNoAllowedPolicy;
    } else if (!globals.allowedPolicy->IsSet()) {
      code = wendrel::kAllowedNotSet;
    } else if (globals.certManager == nullptr) {
      code = wendrel::kNoCertManager;
    } else if (!globals.certManager->IsLoaded()) {
      code = wendrel::kNoCertID;
    } else {
      std::string policy =
          globals.certManager->GetField(wendrel::CertManager::kPolicy);
      // A certificate without a policy is refused before the list is asked, so even a list of
      // "ANY" does not let it pass.
      if (policy.empty()) {
        code = wendrel::kNoCertPolicy;
      } else if (!globals.allowedPolicy->IsAllowed(policy)) {
        code = wendrel::kPolicyNotAllowed;
      } else {
        code = wendrel::kSuccess;
      }
    }
    return code == wendrel::kSuccess ? 1 : 0;
  });
}

char* SetPolicyPath(const char* folder, const char* suffix) {
  // The holder may be null here; the helper gets the code to report for that case along with it,
  // and sets code for every outcome.
  return ExportText([&](int32_t& code) {
    return wendrel::SetHolderPath(
        Globals().policyConfig, wendrel::kNoPolicyConfig, folder, suffix, code);
  });
}

char* SetPolicyDefaultPath(int32_t index, const char* suffix) {
  return ExportText([&](int32_t& code) {
    return wendrel::SetHolderDefaultPath(
        Globals().policyConfig, wendrel::kNoPolicyConfig, index, suffix, code);
  });
}

uint32_t SavePolicyFile(const ConfigRecord* records, int32_t sectionCount,
                        const int32_t* entryCounts) {
  return static_cast<uint32_t>(ExportCode([&]() -> int32_t {
    // The records form one flat array shared out in order: with sectionCount 2 and entryCounts {2,
    // 3}, the first section takes records 0 and 1, the second records 2 to 4. The arrays must
    // therefore hold as many elements as the counts say.
    return wendrel::SaveHolderFile(Globals().policyConfig,
                                   wendrel::kNoPolicyConfig, records,
                                   sectionCount, entryCounts);
  }));
}

uint32_t LoadPolicyFile(void) {
  return static_cast<uint32_t>(ExportCode([]() -> int32_t {
    wendrel::GlobalObjects& globals = Globals();
    if (globals.policyConfig == nullptr) {
      return wendrel::kNoPolicyConfig;
    }
    // Tested before Load, so that the file is not read when there is no Engine to hand its values
    // to.
    if (globals.bridge == nullptr) {
      return wendrel::kNoEngineBridge;
    }
    int32_t code = globals.policyConfig->Load();
    // After a failed load no request is sent, so the Engine keeps the settings it had.
    if (code != wendrel::kSuccess) {
      return code;
    }
    // The values are referred to: the configuration outlives the request.
    Json::Value request(Json::objectValue);
    request["caIP"] = "";
    request["caCmpPort"] = "";
    // GetAnyView and GetUsePolicy must return references to stored text: with a returned
    // temporary, the pointer would dangle before the bridge reads it.
    request["anyPolicy"] =
        Json::StaticString(globals.policyConfig->GetAnyView().c_str());
    request["policies"] =
        Json::StaticString(globals.policyConfig->GetUsePolicy().c_str());
    ResultPtr answer = globals.bridge->SetCommonInfo(request);
    // Any non-empty text counts as success, whatever it says. A failure here does not undo the
    // Load above: the configuration object keeps what it read.
    if (wendrel::GetAnswerValue(answer.get(), "setCommonInfo").empty()) {
      wendrel::WriteFailureLine("LoadPolicyFile : ", answer.get());
      return wendrel::kPolicySetFailed;
    }
    return wendrel::kSuccess;
  }));
}

}  // extern "C"
