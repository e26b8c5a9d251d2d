/*
 * Collects download URLs from two certificate extensions and fetches a single URL into raw bytes.
 * Both collectors pass their names through UriOf, so a URL with a refused scheme never enters a
 * list. An extension that is absent or cannot be decoded gives an empty list rather than an error.
 * FetchUrl does not parse what it got as a certificate or list; that is left to its caller.
 */
#include "validation/validate_fetch.h"

#include <openssl/x509v3.h>

#include <cstring>

#include "base/ascii.h"
#include "core/ossl_ptr.h"
#include "network/http_ldap.h"

namespace qor::pkix {
namespace {

// A URI general name as text; empty when it is not a URI, holds a NUL or
// names a scheme the Engine does not fetch.
std::string UriOf(const GENERAL_NAME* name) {
  if (name == nullptr || name->type != GEN_URI ||
      name->d.uniformResourceIdentifier == nullptr) {
    return {};
  }
  const ASN1_IA5STRING* uri = name->d.uniformResourceIdentifier;
  const auto* data = reinterpret_cast<const char*>(ASN1_STRING_get0_data(uri));
  const int size = ASN1_STRING_length(uri);
  // An IA5String carries its own length, so it may hold a NUL; code reading it as a C string would
  // then see a shorter URL than the one checked here.
  if (data == nullptr || size <= 0 ||
      std::memchr(data, '\0', static_cast<std::size_t>(size))) {
    return {};
  }
  std::string text(data, static_cast<std::size_t>(size));
  return IsAllowedUrl(text, UrlSchemes::kDirectory) ? text : std::string();
}

bool IsLdap(const std::string& url) {
  return wendrel::base::StartsWithIgnoringCase(url, "ldap://") ||
         wendrel::base::StartsWithIgnoringCase(url, "ldaps://");
}

}  // namespace

std::vector<std::string> CaIssuerUrls(X509* cert) {
  std::vector<std::string> urls;
  UniquePtr<AUTHORITY_INFO_ACCESS> aia(static_cast<AUTHORITY_INFO_ACCESS*>(
      X509_get_ext_d2i(cert, NID_info_access, nullptr, nullptr)));
  // The null test covers a certificate without this extension, and the loop is then skipped.
  for (int i = 0; aia && i < sk_ACCESS_DESCRIPTION_num(aia.get()); ++i) {
    const ACCESS_DESCRIPTION* ad = sk_ACCESS_DESCRIPTION_value(aia.get(), i);
    // The same extension can also list other access methods, such as OCSP responders, which give
    // no issuer certificate.
    if (OBJ_obj2nid(ad->method) != NID_ad_ca_issuers) {
      continue;
    }
    if (std::string url = UriOf(ad->location); !url.empty()) {
      urls.push_back(std::move(url));
    }
  }
  return urls;
}

std::vector<std::string> CrlUrls(X509* cert) {
  std::vector<std::string> urls;
  UniquePtr<CRL_DIST_POINTS> points(static_cast<CRL_DIST_POINTS*>(
      X509_get_ext_d2i(cert, NID_crl_distribution_points, nullptr, nullptr)));
  for (int i = 0; points && i < sk_DIST_POINT_num(points.get()); ++i) {
    const DIST_POINT* point = sk_DIST_POINT_value(points.get(), i);
    // The name is a union: type 0 means fullname is the member in use, and reading it for a
    // relative name would misread the pointer.
    if (point->CRLissuer != nullptr || point->distpoint == nullptr ||
        point->distpoint->type != 0) {
      continue;
    }
    const GENERAL_NAMES* names = point->distpoint->name.fullname;
    for (int j = 0; j < sk_GENERAL_NAME_num(names); ++j) {
      if (std::string url = UriOf(sk_GENERAL_NAME_value(names, j));
          !url.empty()) {
        urls.push_back(std::move(url));
      }
    }
  }
  return urls;
}

FetchResult FetchUrl(const std::string& url, const HttpSettings& settings) {
  FetchResult result;
  HttpResult http = HttpGet(url, UrlSchemes::kDirectory, settings);
  if (!http.completed) {
    result.error = RedactUrl(url) + ": " + http.error;
    return result;
  }
  // A directory answer is handled before the HTTP status is looked at, and its body is reduced to
  // one value.
  if (IsLdap(url)) {
    std::optional<std::string> value = FirstLdapValue(http.body);
    if (!value) {
      result.error = RedactUrl(url) + ": the directory entry holds no value";
      return result;
    }
    // ok is still false here and is set only at the end, so each early return reports a failure
    // with its error text.
    result.bytes = std::move(*value);
  } else if (http.status != 200) {
    result.error =
        RedactUrl(url) + ": HTTP status " + std::to_string(http.status);
    return result;
  } else {
    result.bytes = std::move(http.body);
  }
  result.ok = true;
  return result;
}

}  // namespace qor::pkix
