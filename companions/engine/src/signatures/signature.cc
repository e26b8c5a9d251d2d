/*
 * Reads signature algorithm names and makes or checks signatures over data that arrives in parts.
 * An operation comes from ForSigning or ForVerifying, takes its data through Update and is
 * finished with Sign or Verify. The two directions are built differently: signing hashes in ctx_
 * and keeps two key contexts, one to sign the finished digest and one to check the result, while
 * verifying binds the key to ctx_ itself and leaves both of those null.
 */
#include "signatures/signature.h"

#include <openssl/rsa.h>

#include <string>

#include "core/core.h"
#include "core/crypto_util.h"

namespace qor {
namespace {

// Also the spelling that parsed names are compared with: capitals and digits, no separators.
constexpr const char* kDigests[] = {"SHA1", "SHA224", "SHA256", "SHA384",
                                    "SHA512"};

}  // namespace

// Matches whole names only, so the order of the digests does not matter. A bare "SHA256" and
// "SHA256WITHRSA" both give SHA256 without PSS, while "SHA256WITHRSAPSS" and "RSAPSSSHA256" give
// it with PSS.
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

namespace {

// A public-key context set up like the signer: digest, padding, salt.
UniquePtr<EVP_PKEY_CTX> PublicKeyContext(const SignatureScheme& scheme,
                                         const EVP_MD* md, EVP_PKEY* key,
                                         bool sign) {
  UniquePtr<EVP_PKEY_CTX> pctx(
      EVP_PKEY_CTX_new_from_pkey(DefaultProvidersContext(), key, nullptr));
  // The init call comes first because it fixes the operation that the digest and padding settings
  // apply to.
  if (!pctx ||
      (sign ? EVP_PKEY_sign_init(pctx.get()) : EVP_PKEY_verify_init(pctx.get())) !=
          1 ||
      EVP_PKEY_CTX_set_signature_md(pctx.get(), md) != 1) {
    return nullptr;
  }
  // The padding mode is set before the salt length, which OpenSSL accepts only for PSS. The salt
  // is as long as the digest, 32 bytes for SHA-256. Without PSS nothing is set and the key type's
  // default padding stands.
  if (scheme.pss &&
      (EVP_PKEY_CTX_set_rsa_padding(pctx.get(), RSA_PKCS1_PSS_PADDING) != 1 ||
       EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx.get(), RSA_PSS_SALTLEN_DIGEST) !=
           1)) {
    return nullptr;
  }
  return pctx;
}

}  // namespace

Expected<SignatureOperation> SignatureOperation::Start(
    const SignatureScheme& scheme, EVP_PKEY* key, bool sign) {
  // Failures to set up are reported in the terms of the direction asked for.
  const uint32_t failCode = sign ? err::kSignFailed : err::kSignatureInvalid;
  if (key == nullptr) {
    return Fail(failCode, "no key");
  }
  if (scheme.pss && !EVP_PKEY_is_a(key, "RSA")) {
    return Fail(err::kAlgorithmUnknown, "PSS needs an RSA key");
  }
  UniquePtr<EVP_MD_CTX> ctx(EVP_MD_CTX_new());
  if (!ctx) {
    return Fail(err::kInternal, "out of memory");
  }
  const std::string unusable =
      std::string("the key cannot be used with ") + scheme.digest;
  if (sign) {
    // The digest is made here and signed by the key's own operation, so
    // that the same digest can be verified before the signature goes out
    // without reading the data twice.
    UniquePtr<EVP_MD> md = FetchDigest(scheme.digest);
    if (!md || EVP_DigestInit_ex2(ctx.get(), md.get(), nullptr) != 1) {
      return Fail(failCode, unusable);
    }
    UniquePtr<EVP_PKEY_CTX> signer =
        PublicKeyContext(scheme, md.get(), key, true);
    // The checker has the signer's exact settings; a different digest or padding would make it
    // reject good signatures.
    UniquePtr<EVP_PKEY_CTX> checker =
        PublicKeyContext(scheme, md.get(), key, false);
    if (!signer || !checker) {
      return Fail(failCode, scheme.pss ? "PSS padding cannot be set up"
                                       : unusable);
    }
    return SignatureOperation(std::move(ctx), std::move(signer),
                              std::move(checker));
  }
  // Filled in by the init call and owned by ctx, so it is not freed here.
  EVP_PKEY_CTX* pctx = nullptr;
  if (EVP_DigestVerifyInit_ex(ctx.get(), &pctx, scheme.digest,
                              DefaultProvidersContext(), nullptr, key,
                              nullptr) != 1) {
    return Fail(failCode, unusable);
  }
  // When verifying, the salt length is recovered from the signature, so salts of other lengths
  // than the one used for signing are accepted too.
  if (scheme.pss &&
      (EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) != 1 ||
       EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, RSA_PSS_SALTLEN_AUTO) != 1)) {
    return Fail(failCode, "PSS padding cannot be set up");
  }
  return SignatureOperation(std::move(ctx), nullptr, nullptr);
}

// Serves both directions: on a context set up for verifying, OpenSSL passes the data on to the
// verify operation.
bool SignatureOperation::Update(ByteView data) {
  return EVP_DigestUpdate(ctx_.get(), data.data, data.size) == 1;
}

// Takes the digest, not the data, so the check costs one public-key operation however much was
// signed.
Status SelfCheckSignature(EVP_PKEY_CTX* checker, ByteView digest,
                          ByteView signature) {
  if (EVP_PKEY_verify(checker, signature.data, signature.size, digest.data,
                      digest.size) != 1) {
    return Fail(err::kSignatureSelfCheckFailed,
                "the signature made does not verify with the public key: "
                "the key or the signing arithmetic is faulty");
  }
  return Ok();
}

Expected<Bytes> SignatureOperation::Sign() {
  if (!signer_) {
    return Fail(err::kSignFailed, "not a signing operation");
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  // This ends the digest; the operation takes no more data afterwards.
  if (EVP_DigestFinal_ex(ctx_.get(), digest, &digestLength) != 1) {
    return Fail(err::kSignFailed, "signing failed");
  }
  const ByteView digestView(digest, digestLength);
  std::size_t len = 0;
  // With no output buffer the call only reports the largest size the signature can have. The
  // second call sets len to the size written, which for ECDSA can be smaller, hence the resize.
  if (EVP_PKEY_sign(signer_.get(), nullptr, &len, digest, digestLength) != 1) {
    return Fail(err::kSignFailed, "signing failed");
  }
  Bytes sig(len);
  if (EVP_PKEY_sign(signer_.get(), sig.data(), &len, digest, digestLength) !=
      1) {
    return Fail(err::kSignFailed, "signing failed");
  }
  sig.resize(len);
  // The signature is returned only once it has verified against the same digest.
  if (Status s = SelfCheckSignature(checker_.get(), digestView,
                                    ByteView(sig.data(), sig.size()));
      !s) {
    return s.failure();
  }
  return sig;
}

Status SignatureOperation::Verify(ByteView signature) {
  // Anything but 1 counts as invalid, so a mismatch and an error inside OpenSSL look the same to
  // the caller.
  if (EVP_DigestVerifyFinal(ctx_.get(), signature.data, signature.size) != 1) {
    return Fail(err::kSignatureInvalid, "the signature is not valid");
  }
  return Ok();
}

// The largest size a signature by this key can have, 256 bytes for RSA with 2048 bits; 0 when
// OpenSSL reports no size.
std::size_t SignatureSize(const EVP_PKEY* key) {
  const int n = EVP_PKEY_get_size(key);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

}  // namespace qor
