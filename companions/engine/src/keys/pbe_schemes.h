// Key and IV derivation of the password-based key encryption schemes, shared
// by reading and writing private keys.
#ifndef QOR_ENGINE_PBE_SCHEMES_H_
#define QOR_ENGINE_PBE_SCHEMES_H_

#include <cstdint>
#include <string_view>

#include "core/bytes.h"
#include "core/expected.h"

namespace qor {

struct KeyAndIv {
  SecureBytes key;
  SecureBytes iv;
};

// The fixed IV of the older seedCBC key files.
inline constexpr std::string_view kSeedCbcLegacyIv = "0123456789012345";

// SEED key and IV of pbeWithSHA1AndSEED-CBC (`legacyIv` false) or of the
// older seedCBC form (`legacyIv` true).
Expected<KeyAndIv> DeriveSeedKeyIv(std::string_view password, ByteView salt,
                                   uint64_t iterations, bool legacyIv);

// PBES2 names: the OpenSSL digest name of an HMAC PRF OID, the OpenSSL cipher
// name of an encryption scheme OID, and back. Empty / null when unknown.
const char* Pbes2DigestForPrf(std::string_view prfOid);
std::string_view Pbes2PrfForDigest(std::string_view digest);
const char* Pbes2CipherForOid(std::string_view cipherOid);
std::string_view Pbes2OidForCipher(std::string_view cipher);

}  // namespace qor

#endif  // QOR_ENGINE_PBE_SCHEMES_H_
