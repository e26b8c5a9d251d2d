/*
 * Encodes a private key as PKCS #8 DER and, unless a plain one is asked for, encrypts it under a
 * password. EncodePrivateKey builds the PKCS #8 structure, adds the identity-check attribute and
 * serialises the result, so the attribute is encrypted along with the key. One of two protection
 * routines then draws a random salt, derives the key, encrypts, and returns the ciphertext with
 * the algorithm identifier that a reader needs to repeat the derivation. Both parts are finally
 * wrapped in an X509_SIG.
 */
#include <openssl/objects.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <climits>
#include <string>

#include "certificates/oids.h"
#include "core/core.h"
#include "core/crypto_util.h"
#include "keys/pbe_schemes.h"
#include "keys/private_key.h"

namespace qor {
namespace {

Failure EncodeFailed(const char* what) {
  return Fail(err::kInternal,
              std::string("cannot encode the private key: ") + what);
}

// Only 1 means success; RAND_bytes_ex can report failure as 0 or as a negative number.
bool Random(unsigned char* out, std::size_t n) {
  return RAND_bytes_ex(LibraryContext(), out, n, 0) == 1;
}

// The value is a BIT STRING with no unused bits. The flag keeps OpenSSL from
// trimming trailing zero bytes, which would change the value.
bool AddVidRandom(PKCS8_PRIV_KEY_INFO* p8, ByteView vid) {
  UniquePtr<ASN1_STRING> bits(ASN1_BIT_STRING_new());
  UniquePtr<ASN1_OBJECT> obj(
      OBJ_txt2obj(std::string(oid::kVidRandom).c_str(), 1));
  if (!bits || !obj ||
      ASN1_BIT_STRING_set(bits.get(), const_cast<unsigned char*>(vid.data),
                          static_cast<int>(vid.size)) != 1) {
    return false;
  }
  // The low three flag bits hold the count of unused bits, and ASN1_STRING_FLAG_BITS_LEFT makes
  // the encoder use that count as given. A 20-byte value ending in a zero byte thus stays 20 bytes
  // long.
  bits->flags &= ~0x07L;
  bits->flags |= ASN1_STRING_FLAG_BITS_LEFT;
  // Length -1 makes OpenSSL copy `bits` as a whole ASN1_STRING, flags included; bytes with a
  // length would lose the flags set above.
  UniquePtr<X509_ATTRIBUTE> attr(X509_ATTRIBUTE_create_by_OBJ(
      nullptr, obj.get(), V_ASN1_BIT_STRING, bits.get(), -1));
  return attr && PKCS8_pkey_add1_attr(p8, attr.get()) == 1;
}

// Encodes in two passes: with a null output the encoder only returns the length, then it fills a
// buffer of that size. It advances the pointer it is given, hence the separate `p`.
Expected<SecureBytes> ToDer(const PKCS8_PRIV_KEY_INFO* p8) {
  const int n = i2d_PKCS8_PRIV_KEY_INFO(p8, nullptr);
  if (n <= 0) {
    return EncodeFailed("PKCS #8");
  }
  SecureBytes der(static_cast<std::size_t>(n));
  unsigned char* p = der.data();
  i2d_PKCS8_PRIV_KEY_INFO(p8, &p);
  return der;
}

// An algorithm identifier whose parameters are a PBEPARAM (salt, count).
UniquePtr<X509_ALGOR> PbeAlgorithm(std::string_view schemeOid, ByteView salt,
                                   uint64_t iterations) {
  UniquePtr<PBEPARAM> pbe(PBEPARAM_new());
  UniquePtr<ASN1_OBJECT> obj(OBJ_txt2obj(std::string(schemeOid).c_str(), 1));
  UniquePtr<X509_ALGOR> alg(X509_ALGOR_new());
  if (!pbe || !obj || !alg ||
      ASN1_OCTET_STRING_set(pbe->salt, salt.data,
                            static_cast<int>(salt.size)) != 1 ||
      ASN1_INTEGER_set_uint64(pbe->iter, iterations) != 1) {
    return nullptr;
  }
  UniquePtr<ASN1_STRING> params(
      ASN1_item_pack(pbe.get(), ASN1_ITEM_rptr(PBEPARAM), nullptr));
  if (!params || X509_ALGOR_set0(alg.get(), obj.get(), V_ASN1_SEQUENCE,
                                 params.get()) != 1) {
    return nullptr;
  }
  // X509_ALGOR_set0 took ownership of both objects when it succeeded, so the pointers must let go
  // or each would be freed twice. On the failure path above they still own them.
  obj.release();
  params.release();
  return alg;
}

// What a protection routine hands back: the encrypted PKCS #8 bytes and the identifier carrying
// scheme, salt and count.
struct Protected {
  UniquePtr<X509_ALGOR> alg;
  Bytes ciphertext;
};

// The salt goes into both the derivation and the identifier. The IV is not stored, because reading
// obtains it again from DeriveSeedKeyIv with the same inputs.
Expected<Protected> ProtectSeed(ByteView plain, std::string_view password,
                                uint64_t iterations, bool legacyIv) {
  unsigned char salt[8];
  if (!Random(salt, sizeof salt)) {
    return EncodeFailed("no random salt");
  }
  Expected<KeyAndIv> kiv = DeriveSeedKeyIv(
      password, ByteView(salt, sizeof salt), iterations, legacyIv);
  if (!kiv) {
    return kiv.TakeFailure();
  }
  UniquePtr<EVP_CIPHER> seed = FetchCipher("SEED-CBC");
  if (!seed) {
    return Fail(err::kCipherUnavailable, "SEED-CBC is not available");
  }
  Protected out;
  if (!RunCipher(seed.get(), kiv->key, kiv->iv, plain, Direction::kEncrypt,
                 true, out.ciphertext)) {
    return EncodeFailed("SEED-CBC");
  }
  out.alg = PbeAlgorithm(legacyIv ? oid::kSeedCbc : oid::kSeedPbe,
                         ByteView(salt, sizeof salt), iterations);
  if (!out.alg) {
    return EncodeFailed("algorithm identifier");
  }
  return out;
}

Expected<Protected> ProtectPbes2(ByteView plain, std::string_view password,
                                 const KeyProtectionParams& params) {
  UniquePtr<EVP_CIPHER> cipher = FetchCipher(params.cipher);
  const std::string_view prfOid = Pbes2PrfForDigest(params.prf);
  // Being able to fetch the cipher is not enough: without a PBES2 OID it could not be named in the
  // file.
  if (!cipher || Pbes2OidForCipher(params.cipher).empty()) {
    return Fail(err::kCipherUnknown,
                std::string("unsupported PBES2 cipher ") + params.cipher);
  }
  if (prfOid.empty()) {
    return Fail(err::kAlgorithmUnknown,
                std::string("unsupported PBES2 PRF ") + params.prf);
  }
  // OpenSSL takes the count as an int below. A larger value would change in the cast, and the
  // recorded count would no longer match the one used for the key.
  if (params.iterations > INT_MAX) {
    return Fail(err::kKeyEncryptionUnsupported, "iteration count too large");
  }
  unsigned char salt[16];
  unsigned char iv[EVP_MAX_IV_LENGTH];
  const auto ivLength =
      static_cast<std::size_t>(EVP_CIPHER_get_iv_length(cipher.get()));
  // Only the cipher's own IV length is filled, 16 bytes for AES-CBC or 8 for DES-EDE3-CBC, in a
  // buffer sized for the longest IV.
  if (!Random(salt, sizeof salt) || !Random(iv, ivLength)) {
    return EncodeFailed("no random salt");
  }
  UniquePtr<ASN1_OBJECT> prfObj(OBJ_txt2obj(std::string(prfOid).c_str(), 1));
  Protected out;
  // Salt, IV and count are passed in explicitly, so the identifier records the same values that
  // derive the key and encrypt below.
  out.alg.reset(PKCS5_pbe2_set_iv_ex(
      cipher.get(), static_cast<int>(params.iterations), salt, sizeof salt, iv,
      prfObj ? OBJ_obj2nid(prfObj.get()) : NID_undef, LibraryContext()));
  if (!out.alg) {
    return EncodeFailed("PBES2 parameters");
  }
  const auto keyLength =
      static_cast<std::size_t>(EVP_CIPHER_get_key_length(cipher.get()));
  Expected<SecureBytes> key = Pbkdf2(password, ByteView(salt, sizeof salt),
                                     params.iterations, params.prf, keyLength);
  if (!key) {
    return key.TakeFailure();
  }
  if (!RunCipher(cipher.get(), *key, ByteView(iv, ivLength), plain,
                 Direction::kEncrypt, true, out.ciphertext)) {
    return EncodeFailed(params.cipher);
  }
  return out;
}

}  // namespace

Expected<SecureBytes> EncodePrivateKey(EVP_PKEY* key, ByteView vidRandom,
                                       std::string_view password,
                                       const KeyProtectionParams& params) {
  UniquePtr<PKCS8_PRIV_KEY_INFO> p8(EVP_PKEY2PKCS8(key));
  if (!p8) {
    return EncodeFailed("PKCS #8");
  }
  if (!vidRandom.empty() && !AddVidRandom(p8.get(), vidRandom)) {
    return EncodeFailed("identity-check random value");
  }
  Expected<SecureBytes> plain = ToDer(p8.get());
  // Two cases leave here: a failed encoding returns its failure, and kPlain returns the
  // unencrypted DER without using the password.
  if (!plain || params.scheme == KeyProtection::kPlain) {
    return plain;
  }
  Expected<Protected> prot =
      params.scheme == KeyProtection::kPbes2
          ? ProtectPbes2(*plain, password, params)
          : ProtectSeed(*plain, password, params.iterations,
                        params.scheme == KeyProtection::kSeedCbc);
  if (!prot) {
    return prot.TakeFailure();
  }
  UniquePtr<X509_SIG> sig(X509_SIG_new());
  if (!sig) {
    return EncodeFailed("X509_SIG");
  }
  X509_ALGOR* alg = nullptr;
  ASN1_OCTET_STRING* data = nullptr;
  X509_SIG_getm(sig.get(), &alg, &data);
  // `alg` and `data` point into `sig`. Both calls copy into them, so `prot` keeps its own parts
  // and `sig` frees the copies.
  if (X509_ALGOR_copy(alg, prot->alg.get()) != 1 ||
      ASN1_OCTET_STRING_set(data, prot->ciphertext.data(),
                            static_cast<int>(prot->ciphertext.size())) != 1) {
    return EncodeFailed("X509_SIG");
  }
  const int n = i2d_X509_SIG(sig.get(), nullptr);
  if (n <= 0) {
    return EncodeFailed("X509_SIG");
  }
  SecureBytes der(static_cast<std::size_t>(n));
  unsigned char* p = der.data();
  i2d_X509_SIG(sig.get(), &p);
  return der;
}

}  // namespace qor
