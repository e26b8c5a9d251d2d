// The loaded certificates and keys, by their random identifiers.
#ifndef QOR_ENGINE_STORE_H_
#define QOR_ENGINE_STORE_H_

#include <memory>
#include <string>
#include <string_view>

#include "core/bytes.h"
#include "core/expected.h"
#include "core/ossl_ptr.h"

namespace qor {

// A signing pair and, when one was given, the key-management pair. Keys are
// wiped by OpenSSL when freed, the identity-check random value by its buffer.
struct LoadedIdentity {
  UniquePtr<X509> signCert;
  UniquePtr<EVP_PKEY> signKey;
  UniquePtr<X509> kmCert;     // may be null
  UniquePtr<EVP_PKEY> kmKey;  // may be null
  SecureBytes vidRandom;      // of the signing key; empty when absent
};

// Stores `identity` under a new identifier: 128 random bits as 32 lower-case
// hexadecimal digits, never derived from the key material.
Expected<std::string> StoreIdentity(std::unique_ptr<LoadedIdentity> identity);

// Null when `certID` is not loaded. The holder keeps the identity alive even
// if another thread releases it meanwhile.
std::shared_ptr<const LoadedIdentity> FindIdentity(std::string_view certID);

// False when `certID` was not loaded.
bool ReleaseIdentity(std::string_view certID);

}  // namespace qor

#endif  // QOR_ENGINE_STORE_H_
