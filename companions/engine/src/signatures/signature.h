// Signatures over bytes and streams: the algorithm text names the digest,
// the key does the rest (RSA PKCS #1 v1.5, or RSA-PSS when asked).
#ifndef QOR_ENGINE_SIGNATURE_H_
#define QOR_ENGINE_SIGNATURE_H_

#include <string>
#include <string_view>

#include "core/bytes.h"
#include "core/expected.h"
#include "core/ossl_ptr.h"

namespace qor {

struct SignatureScheme {
  const char* digest = "SHA256";  // OpenSSL digest name
  bool pss = false;
};

// Accepts, in any letter case and with "-", "_", "/" or blanks anywhere:
// SHA1, SHA224, SHA256, SHA384, SHA512 alone, as "<digest>withRSA",
// "<digest>withRSAEncryption" or "RSA-<digest>" (PKCS #1 v1.5), and as
// "<digest>-PSS", "<digest>withRSAPSS" or "RSA-PSS-<digest>" (RSA-PSS, MGF1
// with the same digest, salt as long as the digest). kAlgorithmUnknown
// otherwise.
Expected<SignatureScheme> ParseSignatureAlgorithm(std::string_view text);

// One signature or verification, fed in pieces. A signature is checked
// with the key's public half before Sign returns it: whatever the key or a
// fault in the arithmetic, no signature that does not verify leaves the
// Engine (kSignatureSelfCheckFailed instead).
class SignatureOperation {
 public:
  static Expected<SignatureOperation> ForSigning(const SignatureScheme& scheme,
                                                 EVP_PKEY* key);
  static Expected<SignatureOperation> ForVerifying(
      const SignatureScheme& scheme, EVP_PKEY* publicKey);

  bool Update(ByteView data);
  Expected<Bytes> Sign();
  // kSignatureInvalid when `signature` does not verify.
  Status Verify(ByteView signature);

 private:
  static Expected<SignatureOperation> Start(const SignatureScheme& scheme,
                                            EVP_PKEY* key, bool sign);
  SignatureOperation(UniquePtr<EVP_MD_CTX> ctx, UniquePtr<EVP_PKEY_CTX> signer,
                     UniquePtr<EVP_PKEY_CTX> checker)
      : ctx_(std::move(ctx)),
        signer_(std::move(signer)),
        checker_(std::move(checker)) {}
  // Verifying: the whole operation. Signing: only the digest, which the
  // signer signs and the checker verifies.
  UniquePtr<EVP_MD_CTX> ctx_;
  UniquePtr<EVP_PKEY_CTX> signer_;
  UniquePtr<EVP_PKEY_CTX> checker_;
};

// Ok when `signature` verifies over `digest` with `checker`, a verifying
// context of the signing key set up like its signer;
// kSignatureSelfCheckFailed otherwise.
Status SelfCheckSignature(EVP_PKEY_CTX* checker, ByteView digest,
                          ByteView signature);

// Size of a signature made with `key`, in bytes.
std::size_t SignatureSize(const EVP_PKEY* key);

}  // namespace qor

#endif  // QOR_ENGINE_SIGNATURE_H_
