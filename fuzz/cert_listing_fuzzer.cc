// The reader of the Engine's certificate listing over any answer: it never
// throws, an entry it lists without its paths only when asked to keep such
// entries, and both ways of reading agree on everything else.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/cert_listing.h"
#include "fuzz_check.h"
#include "fuzz_target.h"

using wendrel::base::CertListing;
using wendrel::base::CertListingStatus;
using wendrel::base::ParseCertListing;
using wendrel::base::PathlessEntries;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  const CertListing left = ParseCertListing(answer, PathlessEntries::kLeftOut);
  const CertListing kept = ParseCertListing(answer, PathlessEntries::kKept);
  FUZZ_CHECK(left.status == kept.status);
  FUZZ_CHECK(left.errorCode == kept.errorCode);
  FUZZ_CHECK(left.errorMessage == kept.errorMessage);
  FUZZ_CHECK(left.folders == kept.folders);
  FUZZ_CHECK(left.hiddenByPolicy == kept.hiddenByPolicy);
  FUZZ_CHECK(left.hiddenByPolicy >= 0);
  FUZZ_CHECK(left.certificates.size() <= kept.certificates.size());
  for (const auto& c : left.certificates) {
    FUZZ_CHECK(!c.certPath.empty() && !c.keyPath.empty());
  }
  if (left.status != CertListingStatus::kListed) {
    FUZZ_CHECK(kept.certificates.empty() && kept.folders.empty());
  }
  return 0;
}
