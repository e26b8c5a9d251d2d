// Certificate validation: the chain to a trusted root, the validity periods
// and the revocation lists of every certificate below the root.
//
// Missing issuer certificates are fetched from the Authority Information
// Access caIssuers URLs, revocation lists from the CRL distribution point
// URLs (http, https, ldap, ldaps). Both are cached in a folder; a cached list
// is used as long as it is within its validity period, a cached issuer as
// long as it is and still signs the certificate below it. All downloads of
// one validation share one budget of attempts and time.
#ifndef QOR_ENGINE_VALIDATE_H_
#define QOR_ENGINE_VALIDATE_H_

#include <openssl/x509.h>

#include <cstdint>
#include <string>

#include "network/http_client.h"

namespace qor::pkix {

// What one validation may spend on downloads, issuers and lists together.
struct FetchLimits {
  // Download attempts, whatever their outcome; cache hits are not counted.
  int maxFetches = 16;
  // From the start of the validation: no download starts after it, and
  // every download's timeouts are cut to what is left of it.
  long totalMs = 60000;
};

struct ValidationSettings {
  // Folder of trusted root certificates, PEM or DER, one or more per file.
  std::string trustDir;
  // Folder of fetched revocation lists and issuer certificates.
  std::string cacheDir;
  HttpSettings certFetch;
  HttpSettings crlFetch;
  FetchLimits limits;
};

// QOR_TRUST_DIR (default $HOME/.config/qor/trust/) and QOR_CRL_CACHE_DIR
// (default $HOME/.cache/qor/crl/), with the timeouts and download limits of
// the environment.
ValidationSettings ValidationSettingsFromEnvironment();

struct ValidationOutcome {
  // 0 when the certificate is valid, else one of validate_errors.h.
  uint32_t code = 0;
  std::string message;
};

ValidationOutcome ValidateCertChain(X509* cert,
                                    const ValidationSettings& settings);

}  // namespace qor::pkix

#endif  // QOR_ENGINE_VALIDATE_H_
