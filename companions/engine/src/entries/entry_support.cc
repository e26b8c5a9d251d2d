#include "entries/entry_support.h"

#include <string>

#include "base/ascii.h"

namespace qor {
namespace {

using wendrel::base::EqualsIgnoringCase;

Expected<std::shared_ptr<const LoadedIdentity>> RequireIdentity(
    std::string_view certID) {
  std::shared_ptr<const LoadedIdentity> identity = FindIdentity(certID);
  if (!identity) {
    return Fail(err::kCertIdUnknown, "no certificate is loaded under this ID");
  }
  return identity;
}

Expected<PairRef> SelectPair(const LoadedIdentity& identity,
                             std::string_view certType, bool emptyIsSign) {
  // An empty type picks the signing pair only if the caller allows it. Otherwise it matches
  // neither name and ends in the unknown certType failure below.
  if (EqualsIgnoringCase(certType, "SignCert") || (emptyIsSign && certType.empty())) {
    return PairRef{identity.signCert.get(), identity.signKey.get()};
  }
  if (EqualsIgnoringCase(certType, "KmCert")) {
    // An identity may have been loaded without this certificate, so its absence becomes a failure
    // here and not a pair with a null certificate. The key is passed on untested, and code that
    // needs it must look for null itself.
    if (!identity.kmCert) {
      return Fail(err::kCertTypeUnknown,
                  "no key-management certificate is loaded under this ID");
    }
    return PairRef{identity.kmCert.get(), identity.kmKey.get()};
  }
  return Fail(err::kCertTypeUnknown,
              "unknown certType \"" + std::string(certType) + "\"");
}

}  // namespace

std::optional<Failure> FirstNull(std::initializer_list<NamedArg> args) {
  for (const NamedArg& a : args) {
    if (a.value == nullptr) {
      return Fail(err::kInvalidArgument, std::string(a.name) + " is missing");
    }
  }
  return std::nullopt;
}

std::optional<Failure> FirstNullOrEmpty(std::initializer_list<NamedArg> args) {
  for (const NamedArg& a : args) {
    if (a.value == nullptr || *a.value == '\0') {
      return Fail(err::kInvalidArgument, std::string(a.name) + " is empty");
    }
  }
  return std::nullopt;
}

Expected<HeldPair> RequirePair(std::string_view certID,
                               std::string_view certType, bool emptyIsSign) {
  auto identity = RequireIdentity(certID);
  if (!identity) {
    return identity.failure();
  }
  Expected<PairRef> pair = SelectPair(**identity, certType, emptyIsSign);
  if (!pair) {
    return pair.failure();
  }
  // Moving the shared pointer does not move the identity it owns, so the pointers in the pair stay
  // valid.
  return HeldPair{std::move(*identity), *pair};
}

Expected<SigningSetup> PrepareSigning(const char* algorithm, const char* certID,
                                      const char* certType) {
  Expected<SignatureScheme> scheme = ParseSignatureAlgorithm(Text(algorithm));
  if (!scheme) {
    return scheme.failure();
  }
  // An empty type is refused for signing, where CertInfoEntry lets it stand for the signing pair.
  Expected<HeldPair> held = RequirePair(Text(certID), Text(certType), false);
  if (!held) {
    return held.failure();
  }
  Expected<SignatureOperation> op =
      SignatureOperation::ForSigning(*scheme, held->pair.key);
  if (!op) {
    return op.failure();
  }
  return SigningSetup{std::move(held->identity), std::move(*op)};
}

}  // namespace qor
