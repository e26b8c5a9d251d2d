// Ordinal 82: validation of a loaded signing certificate.
#include <openssl/x509.h>

#include "answer.h"
#include "core.h"
#include "ossl_ptr.h"
#include "validate.h"
#include "validate_errors.h"

extern "C" __attribute__((visibility("default"))) const char* ordinal_82(
    const char* certID);

extern "C" const char* ordinal_82(const char* certID) {
  using namespace qor::pkix;
  if (qor::EngineShutDown()) {
    return qor::kShutDownAnswer;
  }
  try {
    X509* loaded = certID != nullptr ? qor::LoadedSignCert(certID) : nullptr;
    if (loaded == nullptr) {
      return qor::ErrorAnswer(kCertIdUnknown,
                              "no certificate is loaded under this identifier");
    }
    // Our own reference: fetching issuers and lists can take long enough for
    // another thread to release the identifier meanwhile.
    if (X509_up_ref(loaded) != 1) {
      return qor::ErrorAnswer(kValidationInternal, "out of memory");
    }
    qor::UniquePtr<X509> cert(loaded);
    const ValidationOutcome outcome =
        ValidateCertChain(cert.get(), ValidationSettingsFromEnvironment());
    if (outcome.code == 0) {
      return qor::SuccessAnswer("validateCert", "true");
    }
    return qor::ErrorAnswer(outcome.code, outcome.message);
  } catch (...) {
    try {
      return qor::ErrorAnswer(kValidationInternal, "out of memory");
    } catch (...) {
      return nullptr;
    }
  }
}
