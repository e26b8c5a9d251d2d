// The certificate-information answer of ordinal 12.
#ifndef QOR_ENGINE_CERT_INFO_H_
#define QOR_ENGINE_CERT_INFO_H_

#include <string>

#include "keys/store.h"

namespace qor {

// The 22 members, in the order the library reads them, as UTF-8 JSON.
// `cert` is the certificate described (signing or key-management);
// "vidRandom" is filled only when `showVid`.
std::string CertInfoJson(const LoadedIdentity& identity, const X509* cert,
                         bool showVid);

}  // namespace qor

#endif  // QOR_ENGINE_CERT_INFO_H_
