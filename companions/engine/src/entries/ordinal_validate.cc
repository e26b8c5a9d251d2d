// Certificate validation: ordinal 82 validates a loaded signing certificate,
// 83 a certificate given as text (for checking a signer's certificate
// without its key).
#include <openssl/x509.h>

#include "certificates/certificate.h"
#include "core/answer.h"
#include "core/core.h"
#include "core/ossl_ptr.h"
#include "entries/entry_support.h"
#include "validation/validate.h"
#include "validation/validate_errors.h"

namespace qor {
namespace {

// The answer of both entries once the certificate is known.
const char* ValidationAnswer(X509* cert) {
  // The certificate's signature may use a digest of the legacy provider.
  LoadLegacyProvider();
  const pkix::ValidationOutcome outcome =
      pkix::ValidateCertChain(cert, pkix::ValidationSettingsFromEnvironment());
  if (outcome.code == 0) {
    return SuccessAnswer("validateCert", "true");
  }
  return ErrorAnswer(outcome.code, outcome.message);
}

const char* ValidateLoadedEntry(const char* certID) {
  X509* loaded = certID != nullptr ? LoadedSignCert(certID) : nullptr;
  if (loaded == nullptr) {
    return ErrorAnswer(pkix::kCertIdUnknown,
                       "no certificate is loaded under this identifier");
  }
  // Our own reference: fetching issuers and lists can take long enough for
  // another thread to release the identifier meanwhile.
  if (X509_up_ref(loaded) != 1) {
    return ErrorAnswer(pkix::kValidationInternal, "out of memory");
  }
  UniquePtr<X509> cert(loaded);
  return ValidationAnswer(cert.get());
}

const char* ValidateTextEntry(const char* certText) {
  if (auto f = FirstNullOrEmpty({{"cert", certText}})) {
    return ErrorAnswer(*f);
  }
  UniquePtr<X509> cert = ParseCertificateText(certText);
  if (!cert) {
    return ErrorAnswer(err::kCertificateInvalid,
                       "cert is not a Base64 DER or PEM certificate");
  }
  return ValidationAnswer(cert.get());
}

}  // namespace
}  // namespace qor

const char* ordinal_82(const char* certID) {
  return qor::Guarded([&] { return qor::ValidateLoadedEntry(certID); });
}

const char* ordinal_83(const char* cert) {
  return qor::Guarded([&] { return qor::ValidateTextEntry(cert); });
}
