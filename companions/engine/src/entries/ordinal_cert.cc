// Loading, describing and releasing certificates: ordinals 207 and 9 load,
// 5 asks, 12 describes, 4 and 11 release.
#include <string>

#include "certificates/armour.h"
#include "certificates/cert_info.h"
#include "core/answer.h"
#include "entries/entries.h"
#include "entries/entry_support.h"
#include "keys/identity_loader.h"
#include "keys/store.h"
#include "system/file_io.h"

namespace qor {
namespace {

// Upper limit in bytes for a certificate or key file, 1 << 20 = 1048576. It applies to each file
// separately.
constexpr std::size_t kMaxMaterialFile = 1 << 20;

// Decodes one Base64 text argument; an empty text stays empty.
template <class Container>
std::optional<Failure> DecodeArg(const char* name, const char* text,
                                 Container& out) {
  // Null counts as empty here, so a caller that requires the argument must test it beforehand.
  // Clearing the output keeps old content from passing as the decoded value.
  if (Text(text).empty()) {
    out.clear();
    return std::nullopt;
  }
  if (!DecodeArmoured(Text(text), out)) {
    return Fail(err::kInvalidBase64, std::string(name) + " is not Base64");
  }
  return std::nullopt;
}

// Loads an identity from Base64 texts and answers with its ID. The signing certificate and key are
// required, while the key-management pair may be null or empty.
const char* LoadFromTextsEntry(const char* signCert, const char* signKey,
                               const char* kmCert, const char* kmKey,
                               const char* pwd) {
  // The load entries signal failure with a null pointer, which carries no reason. The failure is
  // therefore recorded before null is returned.
  auto fail = [](const Failure& f) -> const char* {
    RecordFailure(f);
    return nullptr;
  };
  if (auto f =
          FirstNullOrEmpty({{"signCert", signCert}, {"signKey", signKey}})) {
    return fail(*f);
  }
  // An empty password is accepted and passed on as it is; only null is refused.
  if (auto f = FirstNull({{"pwd", pwd}})) {
    return fail(*f);
  }
  Bytes signCertDer;
  Bytes kmCertDer;
  SecureBytes signKeyDer;
  SecureBytes kmKeyDer;
  // The list is built before the loop starts, so all four texts are decoded even if the first one
  // fails. Braces evaluate from left to right and the loop keeps that order: with both signKey and
  // kmKey malformed, signKey is the one reported.
  for (auto f : {DecodeArg("signCert", signCert, signCertDer),
                 DecodeArg("signKey", signKey, signKeyDer),
                 DecodeArg("kmCert", kmCert, kmCertDer),
                 DecodeArg("kmKey", kmKey, kmKeyDer)}) {
    if (f) {
      return fail(*f);
    }
  }
  Expected<std::string> id = LoadIdentity(
      IdentityDer{signCertDer, signKeyDer, kmCertDer, kmKeyDer}, pwd);
  if (!id) {
    return fail(id.failure());
  }
  return Answer(std::move(*id));
}

// Loads a signing pair from two files, with the same null-on-failure convention as
// LoadFromTextsEntry. Both files are read before either is decoded, so an unreadable key file is
// reported ahead of a malformed certificate.
const char* LoadFromFilesEntry(const char* certPath, const char* keyPath,
                               const char* password) {
  auto fail = [](const Failure& f) -> const char* {
    RecordFailure(f);
    return nullptr;
  };
  if (auto f =
          FirstNullOrEmpty({{"certPath", certPath}, {"keyPath", keyPath}})) {
    return fail(*f);
  }
  if (auto f = FirstNull({{"password", password}})) {
    return fail(*f);
  }
  Expected<SecureBytes> certFile = ReadSmallFile(certPath, kMaxMaterialFile);
  if (!certFile) {
    return fail(certFile.failure());
  }
  Expected<SecureBytes> keyFile = ReadSmallFile(keyPath, kMaxMaterialFile);
  if (!keyFile) {
    return fail(keyFile.failure());
  }
  SecureBytes certDer;
  SecureBytes keyDer;
  // Each file may be DER or text. The two decoding steps stay apart because they fail with
  // different codes, one for the certificate and one for the key.
  if (!DecodeDerOrText(*certFile, certDer)) {
    return fail(Fail(err::kCertificateInvalid,
                     "the certificate file holds neither DER nor Base64"));
  }
  if (!DecodeDerOrText(*keyFile, keyDer)) {
    return fail(Fail(err::kKeyFormatUnknown,
                     "the key file holds neither DER nor Base64"));
  }
  // The two empty members stand for the key-management certificate and key, just as empty kmCert
  // and kmKey texts do in LoadFromTextsEntry. Files can supply only a signing pair.
  Expected<std::string> id =
      LoadIdentity(IdentityDer{certDer, keyDer, {}, {}}, password);
  if (!id) {
    return fail(id.failure());
  }
  return Answer(std::move(*id));
}

// Shared by ordinals 4 and 11, which differ in the member name of the answer. A call that still
// holds the identity through its shared pointer can finish its work, since the object lives until
// the last holder lets go.
const char* ReleaseEntry(const char* certID, std::string_view member) {
  if (auto f = FirstNullOrEmpty({{"certID", certID}})) {
    return ErrorAnswer(*f);
  }
  if (!ReleaseIdentity(certID)) {
    return ErrorAnswer(err::kCertIdUnknown,
                       "no certificate is loaded under this ID");
  }
  return SuccessAnswer(member, "true");
}

// An ID that is not loaded gives an error answer, not a success answer with "false". Callers have
// to tell the two kinds of answer apart.
const char* IsLoadedEntry(const char* id) {
  if (auto f = FirstNullOrEmpty({{"ID", id}})) {
    return ErrorAnswer(*f);
  }
  if (!FindIdentity(id)) {
    return ErrorAnswer(err::kCertIdUnknown,
                       "no certificate is loaded under this ID");
  }
  return SuccessAnswer("isLoadedCert", "true");
}

const char* CertInfoEntry(const char* certType, const char* certID,
                          const char* isViewVID) {
  if (auto f = FirstNullOrEmpty({{"certID", certID}})) {
    return ErrorAnswer(*f);
  }
  // An empty or null type means the signing certificate here. The returned pair keeps the identity
  // alive while the description is built.
  Expected<HeldPair> held = RequirePair(certID, Text(certType), true);
  if (!held) {
    return ErrorAnswer(held.failure());
  }
  // Only the exact text "1" turns the flag on; null, an empty text or "true" leaves it off.
  return Answer(
      CertInfoJson(*held->identity, held->pair.cert, Text(isViewVID) == "1"));
}

}  // namespace
}  // namespace qor

// Uses GuardedOrNull to match the null that the load entries return on failure. The asking,
// describing and releasing ordinals go through Guarded because they return error answers.
const char* ordinal_207(const char* signCert, const char* signKey,
                        const char* kmCert, const char* kmKey,
                        const char* pwd) {
  return qor::GuardedOrNull([&] {
    return qor::LoadFromTextsEntry(signCert, signKey, kmCert, kmKey, pwd);
  });
}

const char* ordinal_9(const char* certPath, const char* keyPath,
                      const char* password) {
  return qor::GuardedOrNull(
      [&] { return qor::LoadFromFilesEntry(certPath, keyPath, password); });
}

const char* ordinal_4(const char* certID) {
  return qor::Guarded([&] { return qor::ReleaseEntry(certID, "initCert"); });
}

const char* ordinal_11(const char* certID) {
  return qor::Guarded([&] {
    // The scope has to be declared before the entry runs. The return value is computed while it is
    // still alive, so the whole answer is built inside it.
    qor::Utf8AnswerScope utf8;
    return qor::ReleaseEntry(certID, "releaseCert");
  });
}

const char* ordinal_5(const char* id) {
  return qor::Guarded([&] {
    qor::Utf8AnswerScope utf8;
    return qor::IsLoadedEntry(id);
  });
}

const char* ordinal_12(const char* certType, const char* certID,
                       const char* isViewVID) {
  return qor::Guarded([&] {
    qor::Utf8AnswerScope utf8;
    return qor::CertInfoEntry(certType, certID, isViewVID);
  });
}
