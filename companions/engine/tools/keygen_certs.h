// Certificates of npki-keygen: the test CA and the user certificates it
// issues.
#ifndef QOR_ENGINE_TOOLS_KEYGEN_CERTS_H_
#define QOR_ENGINE_TOOLS_KEYGEN_CERTS_H_

#include <cstdint>
#include <string>

#include "core/expected.h"
#include "core/ossl_ptr.h"
#include "keygen_options.h"

namespace qor::keygen {

struct Authority {
  UniquePtr<X509> cert;
  UniquePtr<EVP_PKEY> key;
};

Expected<UniquePtr<EVP_PKEY>> GenerateRsaKey(int bits);

// Reads `dir`/ca.der and `dir`/ca-key.pem when both exist; otherwise makes a
// new CA named by `options` and writes both files there. `created` tells
// which happened.
Expected<Authority> LoadOrCreateAuthority(const std::string& dir,
                                          const Options& options,
                                          bool& created);

enum class Usage { kSigning, kKeyManagement };

Expected<UniquePtr<X509>> IssueUserCertificate(const Authority& ca,
                                               EVP_PKEY* userKey,
                                               const Options& options,
                                               Usage usage, uint64_t serial);

}  // namespace qor::keygen

#endif  // QOR_ENGINE_TOOLS_KEYGEN_CERTS_H_
