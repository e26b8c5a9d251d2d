// Reading the Engine's listing of the certificates in the user's store
// (its ordinal 8): {"certificates":[{...}, ...],"folders":[...],
// "hiddenByPolicy":"N"}, or an error answer.
#ifndef WENDREL_BASE_CERT_LISTING_H_
#define WENDREL_BASE_CERT_LISTING_H_

#include <string>
#include <string_view>
#include <vector>

namespace wendrel::base {

// One listed certificate. A member the Engine left out, or gave as neither a
// text nor a boolean, is empty.
struct ListedCertificate {
  std::string subject;
  std::string issuer;
  std::string policy;
  std::string policyName;
  std::string validFrom;
  std::string validTo;
  bool expired = false;  // "expired" is "true" (or the boolean true)
  std::string certPath;
  std::string keyPath;
};

enum class CertListingStatus {
  kListed,       // the members below hold the listing
  kNoAnswer,     // the answer is empty
  kNotReadable,  // not JSON, or not a JSON object
  kEngineError,  // an error answer: see errorCode and errorMessage
  kNoList,       // no "certificates" array
};

// What to do with an entry that lacks its certificate or key path.
enum class PathlessEntries {
  kLeftOut,  // it cannot be loaded: not listed
  kKept,     // listed, for the caller to report
};

struct CertListing {
  CertListingStatus status = CertListingStatus::kNoAnswer;
  std::string errorCode;     // "ERROR_CODE" as text (a number in decimal)
  std::string errorMessage;  // "ERROR_MESSAGE", empty when not a text
  // The entries that are objects, in the Engine's order.
  std::vector<ListedCertificate> certificates;
  std::vector<std::string> folders;  // the texts of "folders", in order
  // "hiddenByPolicy" (a number or its decimal text); 0 when absent,
  // negative or not a number that fits.
  int hiddenByPolicy = 0;
};

// Reads the Engine's answer. An answer holding "ERROR_CODE" is an error
// answer whatever else it holds. Never throws on any input.
CertListing ParseCertListing(std::string_view answer, PathlessEntries pathless);

}  // namespace wendrel::base

#endif  // WENDREL_BASE_CERT_LISTING_H_
