// File signatures: 41 signs a file, 42 verifies a file against a signature
// file. Files are streamed, so their size does not matter; paths arrive in
// CP949 and are converted to UTF-8 before opening.
#include <string>

#include "base/ascii.h"
#include "core/answer.h"
#include "core/base64.h"
#include "entries/entries.h"
#include "entries/entry_support.h"
#include "signatures/signature.h"
#include "system/file_io.h"
#include "system/path_encoding.h"

namespace qor {
namespace {

// Signature files hold a few hundred bytes; anything far larger is not one.
constexpr std::size_t kMaxSignatureFile = 64 * 1024;

using wendrel::base::EqualsIgnoringCase;

// Feeds a file to the operation piece by piece, so only the operation's running state grows with
// the data. The caller chooses the failure code: signing passes kSignFailed and verifying passes
// kSignatureInvalid.
Status StreamInto(SignatureOperation& op, const std::string& path,
                  uint32_t failCode) {
  return StreamFile(
      AnsiPathToFileSystem(path),
      [&op](ByteView piece) { return op.Update(piece); },
      Fail(failCode, "the digest of the file could not be computed"));
}

// Signs a file and either returns the signature as Base64 or writes its raw bytes to outFileName.
// That name is left out of the check below because it matters in only one of the two modes.
const char* SignFileEntry(const char* certType, const char* sourceFilePath,
                          const char* outFileName, const char* algorithm,
                          const char* certID, const char* beString) {
  if (auto f = FirstNullOrEmpty({{"certType", certType},
                                 {"sourceFilePath", sourceFilePath},
                                 {"algorithm", algorithm},
                                 {"certID", certID},
                                 {"beString", beString}})) {
    return ErrorAnswer(*f);
  }
  // TRUE: the signature comes back in the answer. FALSE: it is written to
  // outFileName and the answer holds that path.
  const bool inAnswer = EqualsIgnoringCase(beString, "true");
  // Letter case is ignored, but any other word is refused, so a misspelt value cannot silently
  // select the file mode.
  if (!inAnswer && !EqualsIgnoringCase(beString, "false")) {
    return ErrorAnswer(err::kInvalidArgument, "beString must be TRUE or FALSE");
  }
  const std::string_view outName = Text(outFileName);
  // Tested before the key is looked up or the source is read, so a missing name costs no pass over
  // a large file. In the TRUE mode the name is ignored.
  if (!inAnswer && outName.empty()) {
    return ErrorAnswer(err::kOutputFileUnwritable,
                       "beString FALSE needs an output file name");
  }
  // A wrong algorithm, ID or certificate type is likewise found before the source file is opened.
  Expected<SigningSetup> setup = PrepareSigning(algorithm, certID, certType);
  if (!setup) {
    return ErrorAnswer(setup.failure());
  }
  SignatureOperation* op = &setup->operation;
  if (Status s = StreamInto(*op, sourceFilePath, err::kSignFailed); !s) {
    return ErrorAnswer(s.failure());
  }
  // Sign comes after the whole file has gone through Update, since the signature covers what was
  // fed in up to this point.
  Expected<Bytes> sig = op->Sign();
  if (!sig) {
    return ErrorAnswer(sig.failure());
  }
  if (inAnswer) {
    return SuccessAnswer("generateSignatureFile", Base64Encode(*sig));
  }
  // The file holds the raw signature bytes, as `openssl dgst -signature`
  // reads them.
  if (Status s = ReplaceFile(AnsiPathToFileSystem(outName), *sig); !s) {
    return ErrorAnswer(s.failure());
  }
  // The path is returned as the caller spelled it, not in the converted form used for opening the
  // file.
  return SuccessAnswer("generateSignatureFile", outName);
}

// The signature of a signature file: its raw bytes, or Base64 text of them.
Expected<Bytes> SignatureFromFile(const std::string& path,
                                  std::size_t expectedSize) {
  // The content is kept as raw bytes because it is not yet known which of the two forms it has.
  Expected<SecureBytes> content = ReadSmallFile(path, kMaxSignatureFile);
  if (!content) {
    return content.TakeFailure();
  }
  const std::string_view text(reinterpret_cast<const char*>(content->data()),
                              content->size());
  // Base64 is tried first and counts only if the decoded length fits the key. With expectedSize
  // 256, a text of 344 characters decodes to 256 bytes and is taken. A raw signature of 256 bytes
  // that happened to consist of Base64 characters would decode to 192 bytes, fail this test and be
  // taken as raw below.
  if (std::optional<Bytes> decoded = Base64Decode(text);
      decoded && decoded->size() == expectedSize) {
    return std::move(*decoded);
  }
  if (content->size() == expectedSize) {
    return Bytes(content->begin(), content->end());
  }
  return Fail(err::kSignatureInvalid,
              "the signature file holds no signature of this key");
}

const char* VerifyFileEntry(const char* certType, const char* signatureFilePath,
                            const char* sourceFilePath, const char* algorithm,
                            const char* certID) {
  if (auto f = FirstNullOrEmpty({{"certType", certType},
                                 {"signatureFilePath", signatureFilePath},
                                 {"sourceFilePath", sourceFilePath},
                                 {"algorithm", algorithm},
                                 {"certID", certID}})) {
    return ErrorAnswer(*f);
  }
  // The algorithm is checked before the ID, as in PrepareSigning, so both file entries report the
  // same failure when both are wrong.
  Expected<SignatureScheme> scheme = ParseSignatureAlgorithm(algorithm);
  if (!scheme) {
    return ErrorAnswer(scheme.failure());
  }
  // Only the certificate of the pair is used from here on, so a key-management certificate loaded
  // without its private key can still verify.
  Expected<HeldPair> held = RequirePair(certID, certType, false);
  if (!held) {
    return ErrorAnswer(held.failure());
  }
  // The key is borrowed from the certificate and must not be freed. It stays valid because the
  // held identity outlives the operation below.
  EVP_PKEY* publicKey = X509_get0_pubkey(held->pair.cert);
  // The signature is read first, and its expected length comes from the public key. A file that
  // cannot be a signature of this key is refused before the source is streamed.
  Expected<Bytes> signature = SignatureFromFile(
      AnsiPathToFileSystem(signatureFilePath), SignatureSize(publicKey));
  if (!signature) {
    return ErrorAnswer(signature.failure());
  }
  Expected<SignatureOperation> op =
      SignatureOperation::ForVerifying(*scheme, publicKey);
  if (!op) {
    return ErrorAnswer(op.failure());
  }
  if (Status s = StreamInto(*op, sourceFilePath, err::kSignatureInvalid); !s) {
    return ErrorAnswer(s.failure());
  }
  // A mismatch is an error answer, so the success answer below never carries "false".
  if (Status s = op->Verify(*signature); !s) {
    return ErrorAnswer(s.failure());
  }
  return SuccessAnswer("verifySignatureFile", "true");
}

}  // namespace
}  // namespace qor

// All the parameters have the same type, so the compiler cannot catch two that are swapped. Keep
// their order equal to that of SignFileEntry.
const char* ordinal_41(const char* certType, const char* sourceFilePath,
                       const char* outFileName, const char* algorithm,
                       const char* certID, const char* beString) {
  return qor::Guarded([&] {
    return qor::SignFileEntry(certType, sourceFilePath, outFileName, algorithm,
                              certID, beString);
  });
}

// The signature file comes before the source file, in the ordinal and in the entry alike.
const char* ordinal_42(const char* certType, const char* signatureFilePath,
                       const char* sourceFilePath, const char* algorithm,
                       const char* certID) {
  return qor::Guarded([&] {
    return qor::VerifyFileEntry(certType, signatureFilePath, sourceFilePath,
                                algorithm, certID);
  });
}
