/*
 * Turns the Engine's JSON answer into the list the choosers work from, mapping each parser status
 * to a readable error or to a filled list. Text stays raw here; the choosers pass it through
 * Printable when they show it.
 */
#include <string>
#include <utility>

#include "base/cert_listing.h"
#include "cert_entry.h"

namespace tavlo {

CertList ParseCertList(const char* answer) {
  using wendrel::base::CertListingStatus;
  wendrel::base::CertListing listing =
      wendrel::base::ParseCertListing(answer != nullptr ? answer : "",
                                      wendrel::base::PathlessEntries::kLeftOut);
  CertList list;
  switch (listing.status) {
    case CertListingStatus::kNoAnswer:
      list.error = "the Engine gave no answer";
      return list;
    case CertListingStatus::kNotReadable:
      list.error = "the Engine's answer is not readable";
      return list;
    case CertListingStatus::kEngineError:
      // The Engine's own message wins; the bare code is used only when that message is empty.
      list.error = listing.errorMessage.empty()
                       ? "the Engine reported error " + listing.errorCode
                       : listing.errorMessage;
      return list;
    case CertListingStatus::kNoList:
      list.error = "the Engine's answer holds no certificate list";
      return list;
    case CertListingStatus::kListed:
      break;
  }
  list.entries = std::move(listing.certificates);
  list.folders = std::move(listing.folders);
  list.hiddenByPolicy = listing.hiddenByPolicy;
  // Set even when no entries remain, so callers must check for an empty list separately.
  list.ok = true;
  return list;
}

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) {
      out.push_back('?');
    } else if (c == 0xc2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      out.push_back('?');
      // Skips the second byte, so the pair C2 9B becomes one '?', while C3 A9 passes through
      // unchanged.
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace tavlo
