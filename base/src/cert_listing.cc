/*
 * Turns the Engine's JSON answer into a CertListing whose status tells how far the reading got.
 * ParseCertListing tests in turn for an empty answer, unreadable JSON, an error answer and a
 * missing list, and returns at the first that applies, before any certificate is read. Text and
 * Count read loosely typed members, so that a wrong type gives an empty text or 0 instead of an
 * exception from JsonCpp.
 */
#include "base/cert_listing.h"

#include <json/json.h>

#include <charconv>
#include <limits>
#include <memory>

namespace wendrel::base {
namespace {

// The Engine gives every member as a text; a boolean is read as its
// spelling, so that "expired":true still marks the certificate expired.
std::string Text(const Json::Value& object, const char* name) {
  const Json::Value& v = object[name];
  if (v.isString()) {
    return v.asString();
  }
  if (v.isBool()) {
    return v.asBool() ? "true" : "false";
  }
  return {};
}

int Count(const Json::Value& v) {
  if (v.isIntegral()) {
    // isInt() also turns away whole numbers outside the range of int, on which asInt() would
    // throw.
    if (v.isInt() && v.asInt() > 0) {
      return v.asInt();
    }
    return 0;
  }
  if (!v.isString()) {
    return 0;
  }
  const char* begin = nullptr;
  const char* end = nullptr;
  if (!v.getString(&begin, &end)) {
    return 0;
  }
  int n = 0;
  // Only the leading digits count: "12 more" gives 12, while "+3", " 3" and a number too large for
  // int give 0.
  const std::from_chars_result r = std::from_chars(begin, end, n);
  return r.ec == std::errc() && n > 0 ? n : 0;
}

// JsonCpp throws, rather than fails, on nesting deeper than its limit.
bool ReadObject(std::string_view text, Json::Value& root) {
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  try {
    // A valid document that is an array or a plain value is refused too, since looking up a member
    // by name in it would throw.
    return reader->parse(text.data(), text.data() + text.size(), &root,
                         &errors) &&
           root.isObject();
  } catch (const Json::Exception&) {
    return false;
  }
}

}  // namespace

CertListing ParseCertListing(std::string_view answer,
                             PathlessEntries pathless) {
  CertListing listing;
  if (answer.empty()) {
    listing.status = CertListingStatus::kNoAnswer;
    return listing;
  }
  Json::Value root;
  if (!ReadObject(answer, root)) {
    listing.status = CertListingStatus::kNotReadable;
    return listing;
  }
  // An error code wins even when the answer also carries a list.
  if (root.isMember("ERROR_CODE")) {
    listing.status = CertListingStatus::kEngineError;
    const Json::Value& code = root["ERROR_CODE"];
    // A numeric code keeps its decimal spelling; Text alone would make it empty.
    listing.errorCode =
        code.isIntegral() ? code.asString() : Text(root, "ERROR_CODE");
    listing.errorMessage = Text(root, "ERROR_MESSAGE");
    return listing;
  }
  const Json::Value& certs = root["certificates"];
  if (!certs.isArray()) {
    listing.status = CertListingStatus::kNoList;
    return listing;
  }
  listing.certificates.reserve(certs.size());
  for (const Json::Value& c : certs) {
    if (!c.isObject()) {
      continue;
    }
    ListedCertificate e;
    e.certPath = Text(c, "certPath");
    e.keyPath = Text(c, "keyPath");
    // One missing path is enough to drop the entry; otherwise it stays in the list with that path
    // empty.
    if (pathless == PathlessEntries::kLeftOut &&
        (e.certPath.empty() || e.keyPath.empty())) {
      continue;
    }
    e.subject = Text(c, "subject");
    e.issuer = Text(c, "issuer");
    e.policy = Text(c, "policy");
    e.policyName = Text(c, "policyName");
    e.validFrom = Text(c, "validFrom");
    e.validTo = Text(c, "validTo");
    e.expired = Text(c, "expired") == "true";
    listing.certificates.push_back(std::move(e));
  }
  // The folders are optional: without an array the listing still succeeds.
  if (const Json::Value& folders = root["folders"]; folders.isArray()) {
    for (const Json::Value& f : folders) {
      if (f.isString()) {
        listing.folders.push_back(f.asString());
      }
    }
  }
  listing.hiddenByPolicy = Count(root["hiddenByPolicy"]);
  listing.status = CertListingStatus::kListed;
  return listing;
}

}  // namespace wendrel::base
