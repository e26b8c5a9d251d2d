/*
 * Turns the DER of a PKCS #8 private key, encrypted or plain, into an EVP_PKEY and its
 * identity-check value. DecodePrivateKey first tries the bytes as an X509_SIG, the encrypted
 * wrapper; if they do not parse as one to the last byte, ParsePkcs8 gets them as a plain key.
 * Otherwise the wrapper's algorithm OID picks a decryption routine, which unpacks its parameters,
 * derives the key and runs the cipher, and the plaintext goes through the same ParsePkcs8. A flag
 * tells that parser where its input came from, because it decides which failure is reported.
 */
#include "keys/private_key.h"

#include <openssl/crypto.h>
#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "certificates/oids.h"
#include "core/core.h"
#include "core/crypto_util.h"
#include "keys/pbe_schemes.h"

namespace qor {
namespace {

Failure Damaged() {
  return Fail(err::kKeyFormatUnknown,
              "the private key's encryption parameters are damaged");
}

// Used both when the cipher run fails and when the plaintext does not parse, so the caller sees
// one error whichever step exposes the bad password.
Failure WrongPassword() {
  return Fail(err::kWrongPassword,
              "the password does not decrypt the private key");
}

// Parameters of an algorithm identifier as a structure of type T; null when
// they are missing or of another shape.
template <class T>
UniquePtr<T> Unpack(const ASN1_ITEM* item, const ASN1_TYPE* parameter) {
  if (parameter == nullptr || parameter->type != V_ASN1_SEQUENCE) {
    return nullptr;
  }
  // The unpacked structure is a new allocation that the caller owns, independent of the algorithm
  // identifier it was read from.
  return UniquePtr<T>(
      static_cast<T*>(ASN1_TYPE_unpack_sequence(item, parameter)));
}

// A missing count, a negative one and one that needs more than 64 bits are all treated as damaged
// parameters.
Expected<uint64_t> Iterations(const ASN1_INTEGER* count) {
  uint64_t n = 0;
  if (count == nullptr || ASN1_INTEGER_get_uint64(&n, count) != 1) {
    return Damaged();
  }
  return n;
}

// Borrows the string's bytes without copying: the view is valid only while the ASN.1 object behind
// it lives.
ByteView View(const ASN1_STRING* s) {
  return ByteView(ASN1_STRING_get0_data(s),
                  static_cast<std::size_t>(ASN1_STRING_length(s)));
}

// Every failure of the cipher run is taken as a wrong password, since a wrong key normally garbles
// the last block so that its padding does not check out.
Expected<SecureBytes> DecryptWith(const EVP_CIPHER* cipher, ByteView key,
                                  ByteView iv, ByteView data) {
  SecureBytes plain;
  if (!RunCipher(cipher, key, iv, data, Direction::kDecrypt, true, plain)) {
    return WrongPassword();
  }
  return plain;
}

// Serves both SEED schemes, whose parameters have the same PBEPARAM layout; `legacyIv` is only
// passed on to the derivation.
Expected<SecureBytes> DecryptSeedPbe(const X509_ALGOR* alg, ByteView data,
                                     std::string_view password, bool legacyIv) {
  UniquePtr<PBEPARAM> pbe =
      Unpack<PBEPARAM>(ASN1_ITEM_rptr(PBEPARAM), alg->parameter);
  if (!pbe || pbe->salt == nullptr) {
    return Damaged();
  }
  Expected<uint64_t> iterations = Iterations(pbe->iter);
  if (!iterations) {
    return iterations.TakeFailure();
  }
  Expected<KeyAndIv> kiv =
      DeriveSeedKeyIv(password, View(pbe->salt), *iterations, legacyIv);
  if (!kiv) {
    return kiv.TakeFailure();
  }
  // The cipher is fetched last, so damaged parameters are reported ahead of an unavailable SEED.
  Expected<UniquePtr<EVP_CIPHER>> seed = RequireCipher("SEED-CBC");
  if (!seed) {
    return seed.TakeFailure();
  }
  return DecryptWith(seed->get(), kiv->key, kiv->iv, data);
}

// PBES2 nests two algorithm identifiers: `keyfunc` says how the key is derived, `encryption` names
// the cipher and carries its IV. Both are checked completely before the deliberately slow PBKDF2
// run.
Expected<SecureBytes> DecryptPbes2(const X509_ALGOR* alg, ByteView data,
                                   std::string_view password) {
  UniquePtr<PBE2PARAM> pbe2 =
      Unpack<PBE2PARAM>(ASN1_ITEM_rptr(PBE2PARAM), alg->parameter);
  if (!pbe2 || pbe2->keyfunc == nullptr || pbe2->encryption == nullptr) {
    return Damaged();
  }
  // The OID has to be checked before the parameters are unpacked, because it determines their
  // layout.
  if (OidText(pbe2->keyfunc->algorithm) != oid::kPbkdf2) {
    return Fail(err::kKeyEncryptionUnsupported,
                "unsupported key derivation function " +
                    OidText(pbe2->keyfunc->algorithm));
  }
  UniquePtr<PBKDF2PARAM> kdf = Unpack<PBKDF2PARAM>(ASN1_ITEM_rptr(PBKDF2PARAM),
                                                   pbe2->keyfunc->parameter);
  // The standard lets the salt be an octet string or an algorithm identifier. Only the first is
  // accepted, and reading `value.octet_string` further down relies on this check.
  if (!kdf || kdf->salt == nullptr || kdf->salt->type != V_ASN1_OCTET_STRING) {
    return Damaged();
  }
  Expected<uint64_t> iterations = Iterations(kdf->iter);
  if (!iterations) {
    return iterations.TakeFailure();
  }
  // An absent PRF means HMAC-SHA-1.
  const std::string prfOid = kdf->prf == nullptr ? std::string(oid::kHmacSha1)
                                                 : OidText(kdf->prf->algorithm);
  const char* digest = Pbes2DigestForPrf(prfOid);
  if (digest == nullptr) {
    return Fail(err::kKeyEncryptionUnsupported,
                "unsupported key derivation PRF " + prfOid);
  }
  const std::string cipherOid = OidText(pbe2->encryption->algorithm);
  const char* cipherName = Pbes2CipherForOid(cipherOid);
  if (cipherName == nullptr) {
    return Fail(err::kKeyEncryptionUnsupported,
                "unsupported key encryption cipher " + cipherOid);
  }
  Expected<UniquePtr<EVP_CIPHER>> fetched = RequireCipher(cipherName);
  if (!fetched) {
    return fetched.TakeFailure();
  }
  const EVP_CIPHER* cipher = fetched->get();
  // The cipher fixes how many key bytes are derived, 32 for AES-256-CBC for example; a length
  // stated in the file is only compared with it.
  const auto keyLength =
      static_cast<std::size_t>(EVP_CIPHER_get_key_length(cipher));
  const ASN1_TYPE* ivParam = pbe2->encryption->parameter;
  // For these CBC ciphers the parameter is the IV itself, so it must be exactly as long as the
  // cipher wants: 16 bytes for AES, 8 for DES-EDE3. The type is tested first because `value` is a
  // union.
  if (ivParam == nullptr || ivParam->type != V_ASN1_OCTET_STRING ||
      static_cast<std::size_t>(
          ASN1_STRING_length(ivParam->value.octet_string)) !=
          static_cast<std::size_t>(EVP_CIPHER_get_iv_length(cipher))) {
    return Damaged();
  }
  // The field is optional. When present it must agree with the cipher: a declared 16 with
  // AES-256-CBC is refused as damaged.
  if (kdf->keylength != nullptr) {
    uint64_t declared = 0;
    if (ASN1_INTEGER_get_uint64(&declared, kdf->keylength) != 1 ||
        declared != keyLength) {
      return Damaged();
    }
  }
  Expected<SecureBytes> key =
      Pbkdf2(password, View(kdf->salt->value.octet_string), *iterations, digest,
             keyLength);
  if (!key) {
    return key.TakeFailure();
  }
  return DecryptWith(cipher, *key, View(ivParam->value.octet_string), data);
}

// Copies the attribute's bytes, so the result outlives `p8`. No attributes, no matching one, or a
// value that is not a BIT STRING all give an empty buffer rather than an error.
SecureBytes VidRandomOf(const PKCS8_PRIV_KEY_INFO* p8) {
  SecureBytes out;
  const STACK_OF(X509_ATTRIBUTE)* attrs = PKCS8_pkey_get0_attrs(p8);
  if (attrs == nullptr) {
    return out;
  }
  for (int i = 0; i < sk_X509_ATTRIBUTE_num(attrs); ++i) {
    X509_ATTRIBUTE* attr = sk_X509_ATTRIBUTE_value(attrs, i);
    if (OidText(X509_ATTRIBUTE_get0_object(attr)) != oid::kVidRandom) {
      continue;
    }
    const ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(attr, 0);
    if (value != nullptr && value->type == V_ASN1_BIT_STRING) {
      const ByteView bits = View(value->value.bit_string);
      out.assign(bits.data, bits.data + bits.size);
    }
    // Only the first attribute with this OID counts, even if its value has the wrong type.
    break;
  }
  return out;
}

struct FreeDecoderContext {
  void operator()(OSSL_DECODER_CTX* ctx) const noexcept {
    OSSL_DECODER_CTX_free(ctx);
  }
};

// An RSA key through the RSA decoders alone. EVP_PKCS82PKEY_ex gathers the
// decoders of every key type for each key, which costs as much as the rest
// of the key's decoding; of them only the RSA decoder accepts an
// rsaEncryption key, so the result is the same. Null for other key types,
// or when the RSA decoder refuses the key: the caller then asks
// EVP_PKCS82PKEY_ex, which decides as before.
UniquePtr<EVP_PKEY> DecodeRsaKey(const PKCS8_PRIV_KEY_INFO* p8) {
  const ASN1_OBJECT* algorithm = nullptr;
  if (PKCS8_pkey_get0(&algorithm, nullptr, nullptr, nullptr, p8) != 1 ||
      OBJ_obj2nid(algorithm) != NID_rsaEncryption) {
    return nullptr;
  }
  // What EVP_PKCS82PKEY_ex decodes: the structure's own DER encoding.
  unsigned char* encoded = nullptr;
  const int encodedLength = i2d_PKCS8_PRIV_KEY_INFO(p8, &encoded);
  if (encodedLength <= 0 || encoded == nullptr) {
    return nullptr;
  }
  EVP_PKEY* key = nullptr;
  // The mark lets a refused attempt be undone without losing errors that were queued before it.
  ERR_set_mark();
  {
    std::unique_ptr<OSSL_DECODER_CTX, FreeDecoderContext> decoder(
        OSSL_DECODER_CTX_new_for_pkey(&key, "DER", "PrivateKeyInfo", "RSA",
                                      EVP_PKEY_KEYPAIR,
                                      DefaultProvidersContext(), nullptr));
    const unsigned char* p = encoded;
    auto left = static_cast<std::size_t>(encodedLength);
    if (!decoder || OSSL_DECODER_from_data(decoder.get(), &p, &left) != 1) {
      // A failed run may already have set `key`; freeing null is harmless.
      EVP_PKEY_free(key);
      key = nullptr;
    }
  }
  // The encoding holds the private key in clear, so it is wiped as well as freed.
  OPENSSL_clear_free(encoded, static_cast<std::size_t>(encodedLength));
  // After a refusal the errors since the mark are dropped, because the caller goes on to another
  // decoder. After success only the mark goes.
  if (key == nullptr) {
    ERR_pop_to_mark();
  } else {
    ERR_clear_last_mark();
  }
  return UniquePtr<EVP_PKEY>(key);
}

// `fromEncrypted`: a parse failure then means the password was wrong (the
// padding check passes by chance about once in 256 tries).
Expected<DecodedKey> ParsePkcs8(ByteView der, bool fromEncrypted) {
  const unsigned char* p = der.data;
  UniquePtr<PKCS8_PRIV_KEY_INFO> p8(
      d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(der.size)));
  // The parser moves `p` past what it consumed, so trailing bytes are refused too. After
  // decryption this also catches garbage that happens to begin like a valid structure.
  if (!p8 || p != der.data + der.size) {
    if (fromEncrypted) {
      return WrongPassword();
    }
    return Fail(err::kKeyFormatUnknown, "the private key format is unknown");
  }
  DecodedKey out;
  out.key = DecodeRsaKey(p8.get());
  if (!out.key) {
    out.key.reset(
        EVP_PKCS82PKEY_ex(p8.get(), DefaultProvidersContext(), nullptr));
  }
  if (!out.key) {
    if (fromEncrypted) {
      return WrongPassword();
    }
    return Fail(err::kKeyFormatUnknown,
                "the private key's algorithm is not supported");
  }
  out.vidRandom = VidRandomOf(p8.get());
  return out;
}

}  // namespace

Expected<DecodedKey> DecodePrivateKey(ByteView der, std::string_view password) {
  if (der.empty()) {
    return Fail(err::kKeyFormatUnknown, "the private key is empty");
  }
  const unsigned char* p = der.data;
  UniquePtr<X509_SIG> sig(
      d2i_X509_SIG(nullptr, &p, static_cast<long>(der.size)));
  // The two forms cannot be confused: plain PKCS #8 starts with an INTEGER version where X509_SIG
  // has an algorithm identifier.
  if (!sig || p != der.data + der.size) {
    Expected<DecodedKey> plain = ParsePkcs8(der, false);
    if (plain) {
      plain->protection = KeyProtection::kPlain;
    }
    return plain;
  }
  const X509_ALGOR* alg = nullptr;
  const ASN1_OCTET_STRING* encrypted = nullptr;
  // Both pointers belong to `sig`, which must stay alive until decryption is done.
  X509_SIG_get0(sig.get(), &alg, &encrypted);
  const std::string scheme = OidText(alg->algorithm);
  // Only a starting value: each branch below replaces it or returns.
  Expected<SecureBytes> plain = Fail(err::kInternal, "");
  KeyProtection protection = KeyProtection::kPlain;
  if (scheme == oid::kSeedPbe) {
    protection = KeyProtection::kSeedPbe;
    plain = DecryptSeedPbe(alg, View(encrypted), password, false);
  } else if (scheme == oid::kSeedCbc) {
    protection = KeyProtection::kSeedCbc;
    plain = DecryptSeedPbe(alg, View(encrypted), password, true);
  } else if (scheme == oid::kPbes2) {
    protection = KeyProtection::kPbes2;
    plain = DecryptPbes2(alg, View(encrypted), password);
  } else {
    return Fail(err::kKeyEncryptionUnsupported,
                "unsupported private key encryption scheme " + scheme);
  }
  if (!plain) {
    return plain.TakeFailure();
  }
  Expected<DecodedKey> key = ParsePkcs8(*plain, true);
  if (key) {
    // ParsePkcs8 leaves the default kPlain in place, so the scheme found above is recorded here.
    key->protection = protection;
  }
  return key;
}

}  // namespace qor
