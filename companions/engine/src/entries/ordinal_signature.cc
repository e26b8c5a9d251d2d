// Signatures over texts: 38 signs, 39 verifies with a loaded certificate,
// 40 with a certificate given as Base64.
#include <string>

#include "certificates/certificate.h"
#include "core/answer.h"
#include "core/base64.h"
#include "entries/entries.h"
#include "entries/entry_support.h"
#include "signatures/signature.h"

namespace qor {
namespace {

// The bytes that are signed or verified: the text without its terminating zero, so "abc" gives
// three bytes. Signing and verifying both use this, which keeps the two sides in agreement on what
// is covered.
ByteView TextBytes(const char* text) { return ByteView(Text(text)); }

// Signs a text in one step and answers with the signature as Base64. It follows the course of
// SignFileEntry, with a single Update in place of the streamed file.
const char* SignEntry(const char* certType, const char* sourceString,
                      const char* algorithm, const char* certID) {
  if (auto f = FirstNullOrEmpty({{"certType", certType},
                                 {"sourceString", sourceString},
                                 {"algorithm", algorithm},
                                 {"certID", certID}})) {
    return ErrorAnswer(*f);
  }
  // The setup must stay in scope until Sign has returned, because it holds the identity that owns
  // the key.
  Expected<SigningSetup> setup = PrepareSigning(algorithm, certID, certType);
  if (!setup) {
    return ErrorAnswer(setup.failure());
  }
  SignatureOperation* op = &setup->operation;
  // Update's own failure is replaced by a general signing failure, while the failures of the setup
  // and of Sign are passed on as they come.
  if (!op->Update(TextBytes(sourceString))) {
    return ErrorAnswer(err::kSignFailed, "signing failed");
  }
  Expected<Bytes> sig = op->Sign();
  if (!sig) {
    return ErrorAnswer(sig.failure());
  }
  return SuccessAnswer("generateSignatureData", Base64Encode(*sig));
}

// Shared by 39 and 40 once the certificate is known.
const char* VerifyWith(X509* cert, const char* signatureString,
                       const char* sourceString, const char* algorithm,
                       std::string_view member) {
  // The algorithm is parsed only after the caller has found the certificate. With an unknown ID
  // and an unknown algorithm together, ordinal 39 reports the ID, whereas ordinal 38 reports the
  // algorithm because PrepareSigning parses it first.
  Expected<SignatureScheme> scheme = ParseSignatureAlgorithm(algorithm);
  if (!scheme) {
    return ErrorAnswer(scheme.failure());
  }
  // Only Base64 is accepted here, unlike SignatureFromFile, which also takes raw bytes. The
  // decoded length is not compared with the key size at this point, so the signature goes to
  // Verify as decoded.
  std::optional<Bytes> signature = Base64Decode(Text(signatureString));
  if (!signature) {
    return ErrorAnswer(err::kInvalidBase64, "signatureString is not Base64");
  }
  // The public key is borrowed from the certificate, so the caller has to keep the certificate
  // alive until this function returns.
  Expected<SignatureOperation> op =
      SignatureOperation::ForVerifying(*scheme, X509_get0_pubkey(cert));
  if (!op) {
    return ErrorAnswer(op.failure());
  }
  if (!op->Update(TextBytes(sourceString))) {
    return ErrorAnswer(err::kSignatureInvalid, "verification failed");
  }
  // A signature that does not verify is an error answer: the library takes
  // any non-empty member as valid.
  if (Status s = op->Verify(*signature); !s) {
    return ErrorAnswer(s.failure());
  }
  return SuccessAnswer(member, "true");
}

// Verifies against a certificate that is already loaded. The type must be given, since an empty
// one is refused here as well as in RequirePair.
const char* VerifyEntry(const char* certType, const char* signatureString,
                        const char* sourceString, const char* algorithm,
                        const char* certID) {
  if (auto f = FirstNullOrEmpty({{"certType", certType},
                                 {"signatureString", signatureString},
                                 {"sourceString", sourceString},
                                 {"algorithm", algorithm},
                                 {"certID", certID}})) {
    return ErrorAnswer(*f);
  }
  Expected<HeldPair> held = RequirePair(certID, certType, false);
  if (!held) {
    return ErrorAnswer(held.failure());
  }
  // The held pair lives until the call has returned, which keeps the certificate valid even if its
  // ID is released meanwhile.
  return VerifyWith(held->pair.cert, signatureString, sourceString, algorithm,
                    "verifySignatureData");
}

// Verifies against a certificate passed in the call, so no identity has to be loaded first. The
// remaining steps are those of VerifyEntry, shared through VerifyWith.
const char* VerifyWithCertEntry(const char* signatureString,
                                const char* sourceString, const char* algorithm,
                                const char* certPem) {
  if (auto f = FirstNullOrEmpty({{"signatureString", signatureString},
                                 {"sourceString", sourceString},
                                 {"algorithm", algorithm},
                                 {"certPem", certPem}})) {
    return ErrorAnswer(*f);
  }
  // The parsed certificate is owned here and freed when the function returns. A null result means
  // that the text could not be parsed, and it must be caught before VerifyWith takes the public
  // key from it.
  UniquePtr<X509> cert = ParseCertificateText(certPem);
  if (!cert) {
    return ErrorAnswer(err::kCertificateInvalid,
                       "certPem is not a Base64 DER certificate");
  }
  // The member name differs from the one VerifyEntry passes, so the answers of ordinals 39 and 40
  // can be told apart.
  return VerifyWith(cert.get(), signatureString, sourceString, algorithm,
                    "verifySignatureDataEx");
}

}  // namespace
}  // namespace qor

const char* ordinal_38(const char* certType, const char* sourceString,
                       const char* algorithm, const char* certID) {
  return qor::Guarded([&] {
    return qor::SignEntry(certType, sourceString, algorithm, certID);
  });
}

// The signature comes before the source text, the reverse of what a caller used to ordinal 38
// might expect after certType.
const char* ordinal_39(const char* certType, const char* signatureString,
                       const char* sourceString, const char* algorithm,
                       const char* certID) {
  return qor::Guarded([&] {
    return qor::VerifyEntry(certType, signatureString, sourceString, algorithm,
                            certID);
  });
}

// The certificate type is not used: the certificate comes with the call.
const char* ordinal_40(const char* /*certType*/, const char* signatureString,
                       const char* sourceString, const char* algorithm,
                       const char* certPem) {
  return qor::Guarded([&] {
    return qor::VerifyWithCertEntry(signatureString, sourceString, algorithm,
                                    certPem);
  });
}
