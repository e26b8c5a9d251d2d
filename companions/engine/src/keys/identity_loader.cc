#include "keys/identity_loader.h"

#include <memory>
#include <string>
#include <utility>

#include <openssl/evp.h>

#include "certificates/certificate.h"
#include "core/core.h"
#include "core/settings.h"
#include "keys/key_pair_check.h"
#include "keys/private_key.h"
#include "keys/store.h"

namespace qor {
namespace {

// key and vidRandom stay empty when the pair was given without a key.
struct Pair {
  UniquePtr<X509> cert;
  UniquePtr<EVP_PKEY> key;
  SecureBytes vidRandom;
};

// `what` names the pair in messages: "signing" or "key-management".
Expected<Pair> LoadPair(ByteView certDer, ByteView keyDer,
                        std::string_view password, const std::string& what,
                        bool checkExpiry) {
  Pair pair;
  pair.cert = ParseCertificateDer(certDer);
  if (!pair.cert) {
    return Fail(err::kCertificateInvalid,
                "the " + what + " certificate cannot be read");
  }
  if (checkExpiry && !ExpiredCertsAllowed() && IsExpired(pair.cert.get())) {
    return Fail(err::kCertificateExpired,
                "the " + what +
                    " certificate has expired and expired certificates are "
                    "not allowed");
  }
  // Only the key-management pair can end here, as LoadIdentity refuses an empty signing key
  // beforehand.
  if (keyDer.empty()) {
    return pair;
  }
  Expected<DecodedKey> key = DecodePrivateKey(keyDer, password);
  if (!key) {
    Failure f = key.TakeFailure();
    // Only the message gains the pair's name; the error number from decoding, such as a wrong
    // password, reaches the caller unchanged.
    f.message = what + " key: " + f.message;
    return f;
  }
  // This compares public parts only. The result can also be negative, for instance for keys of
  // different types, so anything but 1 is a mismatch.
  if (EVP_PKEY_eq(X509_get0_pubkey(pair.cert.get()), key->key.get()) != 1) {
    return Fail(err::kKeyMismatch, "the " + what +
                                       " key does not belong to its "
                                       "certificate");
  }
  if (!IsConsistentKeyPair(key->key.get())) {
    return Fail(err::kKeyMismatch, "the " + what +
                                       " key is damaged: its private part "
                                       "does not match its public part");
  }
  pair.key = std::move(key->key);
  pair.vidRandom = std::move(key->vidRandom);
  return pair;
}

}  // namespace

Expected<std::string> LoadIdentity(const IdentityDer& der,
                                   std::string_view password) {
  if (der.signKey.empty()) {
    return Fail(err::kKeyFormatUnknown, "the signing key is empty");
  }
  Expected<Pair> sign =
      LoadPair(der.signCert, der.signKey, password, "signing", true);
  if (!sign) {
    return sign.TakeFailure();
  }
  auto identity = std::make_unique<LoadedIdentity>();
  if (!der.kmCert.empty()) {
    // The last argument switches off the expiry check: an expired key-management certificate still
    // loads, while an expired signing certificate is refused unless the setting allows it.
    Expected<Pair> km =
        LoadPair(der.kmCert, der.kmKey, password, "key-management", false);
    if (!km) {
      return km.TakeFailure();
    }
    identity->kmCert = std::move(km->cert);
    identity->kmKey = std::move(km->key);
  } else if (!der.kmKey.empty()) {
    return Fail(err::kCertificateInvalid,
                "a key-management key was given without its certificate");
  }
  identity->signCert = std::move(sign->cert);
  identity->signKey = std::move(sign->key);
  // The random value comes from the signing key alone; one found in the key-management key is
  // dropped with km.
  identity->vidRandom = std::move(sign->vidRandom);
  return StoreIdentity(std::move(identity));
}

}  // namespace qor
