// Argument checks and identity lookups shared by the entries.
#ifndef QOR_ENGINE_ENTRY_SUPPORT_H_
#define QOR_ENGINE_ENTRY_SUPPORT_H_

#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>

#include "core/expected.h"
#include "keys/store.h"
#include "signatures/signature.h"

namespace qor {

struct NamedArg {
  std::string_view name;
  const char* value;
};

// The first argument that is null, or null or empty, as a failure.
std::optional<Failure> FirstNull(std::initializer_list<NamedArg> args);
std::optional<Failure> FirstNullOrEmpty(std::initializer_list<NamedArg> args);

// A null pointer reads as the empty text.
inline std::string_view Text(const char* s) {
  return s == nullptr ? std::string_view() : std::string_view(s);
}

struct PairRef {
  X509* cert = nullptr;
  EVP_PKEY* key = nullptr;  // null for a key-management certificate alone
};

// The loaded identity `certID` names and its pair `certType` names, the
// identity held for as long as the pair is used: "SignCert" (the signing
// pair) or "KmCert" (the key-management pair), in any letter case. With
// `emptyIsSign`, an empty text names the signing pair.
struct HeldPair {
  std::shared_ptr<const LoadedIdentity> identity;
  PairRef pair;
};
Expected<HeldPair> RequirePair(std::string_view certID,
                               std::string_view certType, bool emptyIsSign);

// The operation that signs with the key of a loaded identity's pair, with
// the identity held for as long as the operation needs its key. Checks in
// this order: the algorithm text, the identifier, the pair.
struct SigningSetup {
  std::shared_ptr<const LoadedIdentity> identity;
  SignatureOperation operation;
};
Expected<SigningSetup> PrepareSigning(const char* algorithm, const char* certID,
                                      const char* certType);

}  // namespace qor

#endif  // QOR_ENGINE_ENTRY_SUPPORT_H_
