/*
 * Turns an algorithm text into a digest and padding choice, then runs one signature or
 * verification over data fed in pieces. Both factories go through Start, which binds the key and
 * digest to an OpenSSL context that the operation then owns. Update may follow as often as needed,
 * and Sign or Verify, matching the factory used, ends the operation.
 */
#include "signature.h"

#include <openssl/rsa.h>

#include <string>

#include "core.h"
#include "crypto_util.h"

namespace qor {
namespace {

// These literals live as long as the program, so a SignatureScheme can keep a bare pointer to one.
constexpr const char* kDigests[] = {"SHA1", "SHA224", "SHA256", "SHA384",
                                    "SHA512"};

}  // namespace

// Builds each accepted spelling per digest and compares whole strings, so a partial match never
// counts. "RSA-PSS-SHA256" normalises to "RSAPSSSHA256", which equals "RSAPSS" + "SHA256" and
// gives SHA256 with pss set.
Expected<SignatureScheme> ParseSignatureAlgorithm(std::string_view text) {
  const std::string n = NormaliseAlgorithmName(text);
  for (const char* digest : kDigests) {
    const std::string d = digest;
    const std::string pkcs1[] = {d, d + "WITHRSA", d + "WITHRSAENCRYPTION",
                                 "RSA" + d};
    const std::string pss[] = {d + "PSS", d + "WITHRSAPSS", "RSAPSS" + d};
    for (const std::string& form : pkcs1) {
      if (n == form) {
        return SignatureScheme{digest, false};
      }
    }
    for (const std::string& form : pss) {
      if (n == form) {
        return SignatureScheme{digest, true};
      }
    }
  }
  return Fail(err::kAlgorithmUnknown,
              "unknown signature algorithm \"" + std::string(text) + "\"");
}

Expected<SignatureOperation> SignatureOperation::ForSigning(
    const SignatureScheme& scheme, EVP_PKEY* key) {
  return Start(scheme, key, true);
}

Expected<SignatureOperation> SignatureOperation::ForVerifying(
    const SignatureScheme& scheme, EVP_PKEY* publicKey) {
  return Start(scheme, publicKey, false);
}

Expected<SignatureOperation> SignatureOperation::Start(
    const SignatureScheme& scheme, EVP_PKEY* key, bool sign) {
  // Set-up problems with the key are reported under the code of the operation the caller asked
  // for.
  const uint32_t failCode = sign ? err::kSignFailed : err::kSignatureInvalid;
  if (key == nullptr) {
    return Fail(failCode, "no key");
  }
  // Only PSS is tied to a key type here. Without it, the key itself determines the kind of
  // signature.
  if (scheme.pss && !EVP_PKEY_is_a(key, "RSA")) {
    return Fail(err::kAlgorithmUnknown, "PSS needs an RSA key");
  }
  UniquePtr<EVP_MD_CTX> ctx(EVP_MD_CTX_new());
  EVP_PKEY_CTX* pctx = nullptr;
  if (!ctx) {
    return Fail(err::kInternal, "out of memory");
  }
  const int ok =
      sign ? EVP_DigestSignInit_ex(ctx.get(), &pctx, scheme.digest,
                                   LibraryContext(), nullptr, key, nullptr)
           : EVP_DigestVerifyInit_ex(ctx.get(), &pctx, scheme.digest,
                                     LibraryContext(), nullptr, key, nullptr);
  if (ok != 1) {
    return Fail(failCode,
                std::string("the key cannot be used with ") + scheme.digest);
  }
  // pctx belongs to ctx and must not be freed separately. Signing uses a salt as long as the
  // digest, 32 bytes for SHA256; verifying reads the salt length from the signature, so other
  // lengths are accepted too.
  if (scheme.pss &&
      (EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) != 1 ||
       EVP_PKEY_CTX_set_rsa_pss_saltlen(
           pctx, sign ? RSA_PSS_SALTLEN_DIGEST : RSA_PSS_SALTLEN_AUTO) != 1)) {
    return Fail(failCode, "PSS padding cannot be set up");
  }
  return SignatureOperation(std::move(ctx));
}

bool SignatureOperation::Update(ByteView data) {
  return EVP_DigestUpdate(ctx_.get(), data.data, data.size) == 1;
}

// The first call reports the largest possible size and the second the size really written. ECDSA
// signatures can be shorter than the maximum, so the buffer is cut to fit.
Expected<Bytes> SignatureOperation::Sign() {
  std::size_t len = 0;
  if (EVP_DigestSignFinal(ctx_.get(), nullptr, &len) != 1) {
    return Fail(err::kSignFailed, "signing failed");
  }
  Bytes sig(len);
  if (EVP_DigestSignFinal(ctx_.get(), sig.data(), &len) != 1) {
    return Fail(err::kSignFailed, "signing failed");
  }
  sig.resize(len);
  return sig;
}

// OpenSSL returns 0 for a mismatch and may return a negative value for other errors; both count as
// an invalid signature.
Status SignatureOperation::Verify(ByteView signature) {
  if (EVP_DigestVerifyFinal(ctx_.get(), signature.data, signature.size) != 1) {
    return Fail(err::kSignatureInvalid, "the signature is not valid");
  }
  return Ok();
}

// An upper bound for key types whose signatures vary in length, and exact for RSA: 256 for a
// 2048-bit key. 0 means the size is not known.
std::size_t SignatureSize(const EVP_PKEY* key) {
  const int n = EVP_PKEY_get_size(key);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

}  // namespace qor
