#include "keys/pbe_schemes.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "base/wipe.h"
#include "certificates/oids.h"
#include "core/crypto_util.h"

namespace qor {
namespace {

struct NamePair {
  std::string_view oid;
  const char* name;
};

constexpr NamePair kPrfs[] = {
    {oid::kHmacSha1, "SHA1"},     {oid::kHmacSha224, "SHA224"},
    {oid::kHmacSha256, "SHA256"}, {oid::kHmacSha384, "SHA384"},
    {oid::kHmacSha512, "SHA512"},
};

constexpr NamePair kCiphers[] = {
    {oid::kSeedCbc, "SEED-CBC"},        {oid::kAes128Cbc, "AES-128-CBC"},
    {oid::kAes192Cbc, "AES-192-CBC"},   {oid::kAes256Cbc, "AES-256-CBC"},
    {oid::kDesEde3Cbc, "DES-EDE3-CBC"},
};

// Compares without regard to ASCII case. The four-iterator form of equal returns false for
// different lengths instead of running past the shorter name, and the casts are needed because
// toupper is undefined for negative values.
bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) ==
           std::toupper(static_cast<unsigned char>(y));
  });
}

}  // namespace

Expected<KeyAndIv> DeriveSeedKeyIv(std::string_view password, ByteView salt,
                                   uint64_t iterations, bool legacyIv) {
  Expected<SecureBytes> dk = Pbkdf1Sha1(password, salt, iterations);
  if (!dk) {
    return dk.TakeFailure();
  }
  KeyAndIv out;
  out.key.assign(dk->begin(), dk->begin() + 16);
  if (legacyIv) {
    out.iv.assign(kSeedCbcLegacyIv.begin(), kSeedCbcLegacyIv.end());
    return out;
  }
  unsigned char hash[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  UniquePtr<EVP_MD> sha1 = FetchDigest("SHA1");
  if (!sha1 ||
      EVP_Digest(dk->data() + 16, 4, hash, &len, sha1.get(), nullptr) != 1) {
    return Fail(err::kInternal, "SHA-1 failed");
  }
  out.iv.assign(hash, hash + 16);
  wendrel::base::WipeBytes(hash, sizeof hash);
  return out;
}

const char* Pbes2DigestForPrf(std::string_view prfOid) {
  for (const NamePair& p : kPrfs) {
    if (p.oid == prfOid) {
      return p.name;
    }
  }
  return nullptr;
}

std::string_view Pbes2PrfForDigest(std::string_view digest) {
  for (const NamePair& p : kPrfs) {
    if (SameName(p.name, digest)) {
      return p.oid;
    }
  }
  // The empty view marks an unknown name, so callers must test for it before using the result as
  // an identifier.
  return {};
}

const char* Pbes2CipherForOid(std::string_view cipherOid) {
  for (const NamePair& p : kCiphers) {
    if (p.oid == cipherOid) {
      return p.name;
    }
  }
  return nullptr;
}

std::string_view Pbes2OidForCipher(std::string_view cipher) {
  for (const NamePair& p : kCiphers) {
    if (SameName(p.name, cipher)) {
      return p.oid;
    }
  }
  return {};
}

}  // namespace qor
