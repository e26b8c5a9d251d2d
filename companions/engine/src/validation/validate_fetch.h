// The URLs a certificate names for its issuer and its revocation list, and
// fetching them.
#ifndef QOR_ENGINE_VALIDATE_FETCH_H_
#define QOR_ENGINE_VALIDATE_FETCH_H_

#include <openssl/x509.h>

#include <string>
#include <vector>

#include "network/http_client.h"

namespace qor::pkix {

// Authority Information Access caIssuers URLs with a scheme the Engine
// fetches (http, https, ldap, ldaps), in certificate order.
std::vector<std::string> CaIssuerUrls(X509* cert);

// Full-name URLs of the CRL distribution points, same schemes. Points that
// name a separate CRL issuer (indirect lists) are left out.
std::vector<std::string> CrlUrls(X509* cert);

struct FetchResult {
  bool ok = false;
  std::string bytes;
  std::string error;
};

// GETs `url`: an http answer counts only with status 200; for ldap the
// first attribute value of the first entry is the result.
FetchResult FetchUrl(const std::string& url, const HttpSettings& settings);

}  // namespace qor::pkix

#endif  // QOR_ENGINE_VALIDATE_FETCH_H_
