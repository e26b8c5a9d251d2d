// Reading X.509 certificates into the Engine's library context.
#ifndef QOR_ENGINE_CERTIFICATE_H_
#define QOR_ENGINE_CERTIFICATE_H_

#include <string_view>

#include "core/bytes.h"
#include "core/ossl_ptr.h"

namespace qor {

// Null unless `der` is exactly one DER certificate.
UniquePtr<X509> ParseCertificateDer(ByteView der);

// A Base64 body, armoured or not.
UniquePtr<X509> ParseCertificateText(std::string_view text);

// True once the end of validity has passed.
bool IsExpired(const X509* cert);

// The certificate as DER.
Bytes CertificateDer(const X509* cert);

}  // namespace qor

#endif  // QOR_ENGINE_CERTIFICATE_H_
