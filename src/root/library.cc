#include "root/library.h"

#include <new>

#include "bridge/charset.h"
#include "bridge/dialog_callbacks.h"
#include "bridge/qor_module.h"
#include "cert/cert_manager.h"
#include "cert/loading.h"
#include "common/diagnostic.h"
#include "common/error.h"
#include "common/globals.h"
#include "platform/files.h"
#include "platform/process_exit.h"
#include "platform/shared_library.h"
#include "policy/allowed_policy.h"
#include "policy/policy_config.h"
#include "tsa/tsa_config.h"

namespace wendrel {
namespace {

template <typename T>
void DeleteGlobal(T*& object) {
  delete object;
  object = nullptr;
}

}  // namespace

void AttachProcess() {
  GlobalObjects& globals = Globals();
  if (globals.error == nullptr) {
    globals.error = new (std::nothrow) Error();
  }
  std::string path = platform::OwnModulePath();
  size_t slash = path.find_last_of(platform::kPathSeparators);
  SetDllFolder(slash == std::string::npos ? std::string()
                                          : path.substr(0, slash + 1));
}

void DetachProcess(bool processExiting) {
  GlobalObjects& globals = Globals();
  if (globals.error != nullptr) {
    DeleteGlobal(globals.error);
  }
  if (!processExiting) {
    DestroyLibrary();
  }
}

int32_t InitializeLibrary() {
  GlobalObjects& globals = Globals();
  int32_t code = kSuccess;
  ChooseDiagnosticTarget();
  // Once the companions are loaded, process exit must be known in time to
  // leave them alone.
  platform::WatchProcessExit();
  [&] {
    if (globals.bridge == nullptr) {
      globals.bridge = new (std::nothrow) qorModule();
      if (globals.bridge == nullptr) {
        WriteDiagnostic("qorModule is nullptr", "");
        code = kNoEngineBridge;
        return;
      }
    }
    int loaded = globals.bridge->LoadFrom(DllFolder());
    if (loaded == kEngineNotLoaded) {
      code = kEngineLoadFailed;
      return;
    }
    if (loaded == kDialogNotLoaded) {
      code = kDialogLoadFailed;
      return;
    }
    if (globals.policyConfig == nullptr) {
      globals.policyConfig = new (std::nothrow) PolicyConfig();
      if (globals.policyConfig == nullptr) {
        WriteDiagnostic("policyConfig is nullptr", "");
        code = kNoPolicyConfig;
        return;
      }
    }
    if (globals.allowedPolicy == nullptr) {
      globals.allowedPolicy = new AllowedPolicy();
    }
    if (globals.certManager == nullptr) {
      globals.certManager = new (std::nothrow) CertManager();
      if (globals.certManager == nullptr) {
        WriteDiagnostic("certManager is nullptr", "");
        code = kNoCertManager;
        return;
      }
    }
    if (globals.tsaConfig == nullptr) {
      globals.tsaConfig = new TSAConfig();
    }
    SetCharset("EUC-KR", "EUC-KR");
    RegisterDialogCallbacks();
  }();
  StoreLastError(code);
  return code;
}

void DestroyLibrary() {
  GlobalObjects& globals = Globals();
  UnloadCurrentCert();
  StoreLastError(kSuccess);
  if (globals.tsaConfig != nullptr) {
    globals.tsaConfig->Clear();
    DeleteGlobal(globals.tsaConfig);
  }
  if (globals.certManager != nullptr) {
    globals.certManager->Reset();
    DeleteGlobal(globals.certManager);
  }
  DeleteGlobal(globals.bridge);
  if (globals.policyConfig != nullptr) {
    globals.policyConfig->Clear();
    DeleteGlobal(globals.policyConfig);
  }
  if (globals.allowedPolicy != nullptr) {
    globals.allowedPolicy->Clear();
    DeleteGlobal(globals.allowedPolicy);
  }
}

}  // namespace wendrel
