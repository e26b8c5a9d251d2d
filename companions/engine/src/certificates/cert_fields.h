// Texts describing a certificate, in the forms the Engine's answers use.
#ifndef QOR_ENGINE_CERT_FIELDS_H_
#define QOR_ENGINE_CERT_FIELDS_H_

#include <string>
#include <vector>

#include "core/ossl_ptr.h"

namespace qor {

// RFC 4514, most specific first ("CN=...,OU=...,O=...,C=KR"), UTF-8 kept as
// is rather than escaped.
std::string NameText(const X509_NAME* name);

// The texts below are UTF-8 with control bytes (NUL included) written \XX
// and a backslash \\, as NameText writes them.

// The first value of `nid` in `name` as UTF-8; empty when absent.
std::string NameEntry(const X509_NAME* name, int nid);

// "YYYY-MM-DD HH:MM:SS", UTC.
std::string TimeText(const ASN1_TIME* time);
// "YYYY-MM-DDTHH:MM:SSZ" (ISO 8601, UTC).
std::string TimeTextIso(const ASN1_TIME* time);

// Decimal.
std::string SerialText(const X509* cert);

// The certificate-policy OIDs, in certificate order.
std::vector<std::string> PolicyOids(const X509* cert);

// The explicit text of the first policy's user notice, or the first policy's
// OID when it has none; empty without policies.
std::string PolicyName(const X509* cert);

// Key usage names of RFC 5280 ("digitalSignature, nonRepudiation").
std::string KeyUsageText(const X509* cert);

// URIs of the CRL distribution points, separated by "|".
std::string DistributionPointsText(const X509* cert);

}  // namespace qor

#endif  // QOR_ENGINE_CERT_FIELDS_H_
