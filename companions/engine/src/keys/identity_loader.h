// The checks shared by every way of loading a certificate and its key
// (ordinals 207 and 9): the certificate must be readable and, unless expired
// certificates are allowed, still valid; the key must decrypt with the
// password and belong to the certificate, its private part consistent with
// its public one.
#ifndef QOR_ENGINE_IDENTITY_LOADER_H_
#define QOR_ENGINE_IDENTITY_LOADER_H_

#include <string>
#include <string_view>

#include "core/bytes.h"
#include "core/expected.h"

namespace qor {

struct IdentityDer {
  ByteView signCert;
  ByteView signKey;
  ByteView kmCert;  // empty when there is no key-management pair
  ByteView kmKey;   // empty when there is no key-management key
};

// The new identifier, or the failure (its own error number per cause).
Expected<std::string> LoadIdentity(const IdentityDer& der,
                                   std::string_view password);

}  // namespace qor

#endif  // QOR_ENGINE_IDENTITY_LOADER_H_
