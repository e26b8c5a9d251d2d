// PKCS #7 signed data: 43 signs a text, 77 verifies signed data.
#include <string>

#include "certificates/armour.h"
#include "core/answer.h"
#include "core/base64.h"
#include "entries/entries.h"
#include "entries/entry_support.h"
#include "signatures/pkcs7.h"

namespace qor {
namespace {

const char* SignPkcs7Entry(const char* certType, const char* sourceString,
                           const char* certID) {
  if (auto f = FirstNullOrEmpty({{"certType", certType},
                                 {"sourceString", sourceString},
                                 {"certID", certID}})) {
    return ErrorAnswer(*f);
  }
  Expected<HeldPair> held = RequirePair(certID, certType, false);
  if (!held) {
    return ErrorAnswer(held.failure());
  }
  const PairRef& pair = held->pair;
  if (pair.key == nullptr) {
    return ErrorAnswer(err::kSignedDataCreateFailed,
                       "no private key for this certificate");
  }
  // The caller's text is framed into the answer where it lies: a large one
  // is held once, as Base64 in the answer, and never as DER beside it.
  Expected<SignedDataPieces> der =
      SignPkcs7Pieces(pair.cert, pair.key, ByteView(Text(sourceString)));
  if (!der) {
    return ErrorAnswer(der.failure());
  }
  return SuccessAnswerBase64("generatePKCS7SignedData",
                             {der->head, der->content, der->tail});
}

// Takes no certificate ID and looks up no loaded identity: VerifyPkcs7 receives the decoded data
// alone. Text that cannot be decoded gets its own code, apart from data that fails verification.
const char* VerifyPkcs7Entry(const char* signedString) {
  if (auto f = FirstNullOrEmpty({{"signedString", signedString}})) {
    return ErrorAnswer(*f);
  }
  Bytes der;
  if (!DecodeArmoured(Text(signedString), der)) {
    return ErrorAnswer(err::kInvalidBase64, "signedString is not Base64");
  }
  if (Status s = VerifyPkcs7(der); !s) {
    return ErrorAnswer(s.failure());
  }
  return SuccessAnswer("verifyPKCS7SignedData", "true");
}

}  // namespace
}  // namespace qor

const char* ordinal_43(const char* certType, const char* sourceString,
                       const char* certID) {
  return qor::Guarded(
      [&] { return qor::SignPkcs7Entry(certType, sourceString, certID); });
}

const char* ordinal_77(const char* signedString) {
  return qor::Guarded([&] { return qor::VerifyPkcs7Entry(signedString); });
}
