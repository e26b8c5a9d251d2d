// Private keys as the certificate stores keep them: PKCS #8, encrypted with
// one of the password-based schemes below, or plain.
#ifndef QOR_ENGINE_PRIVATE_KEY_H_
#define QOR_ENGINE_PRIVATE_KEY_H_

#include <cstdint>
#include <string_view>

#include "core/bytes.h"
#include "core/expected.h"
#include "core/ossl_ptr.h"

namespace qor {

enum class KeyProtection {
  // pbeWithSHA1AndSEED-CBC (1.2.410.200004.1.15): DK = PBKDF1-SHA1(password,
  // salt, count), key = DK[0..16), IV = SHA-1(DK[16..20))[0..16).
  kSeedPbe,
  // seedCBC (1.2.410.200004.1.4) as the scheme itself, with PBE parameters:
  // the key as above, the fixed IV "0123456789012345" of older stores.
  kSeedCbc,
  // PBES2: PBKDF2 (HMAC-SHA-1/224/256/384/512) with SEED-CBC, AES-CBC or
  // DES-EDE3-CBC.
  kPbes2,
  // Unencrypted PKCS #8.
  kPlain,
};

struct DecodedKey {
  UniquePtr<EVP_PKEY> key;
  // The identity-check random value (attribute 1.2.410.200004.10.1.1.3);
  // empty when the key has none.
  SecureBytes vidRandom;
  KeyProtection protection = KeyProtection::kPlain;
};

// Decodes the DER of an encrypted or plain PKCS #8 key. Failures:
// kKeyFormatUnknown (not PKCS #8 at all, or damaged parameters),
// kKeyEncryptionUnsupported (an encryption scheme, cipher, digest or count
// that is not supported), kWrongPassword (the password does not decrypt it),
// kCipherUnavailable (the legacy provider is missing for SEED).
Expected<DecodedKey> DecodePrivateKey(ByteView der, std::string_view password);

struct KeyProtectionParams {
  KeyProtection scheme = KeyProtection::kSeedPbe;
  uint64_t iterations = 2048;
  // PBES2 only.
  const char* prf = "SHA256";
  const char* cipher = "AES-256-CBC";
};

// Encodes `key` as PKCS #8 DER, with `vidRandom` as its identity-check
// attribute when not empty, protected as `params` says. Salts and IVs are
// random.
Expected<SecureBytes> EncodePrivateKey(EVP_PKEY* key, ByteView vidRandom,
                                       std::string_view password,
                                       const KeyProtectionParams& params);

}  // namespace qor

#endif  // QOR_ENGINE_PRIVATE_KEY_H_
