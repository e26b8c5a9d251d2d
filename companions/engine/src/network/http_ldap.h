// Reading the value out of what libcurl hands back for an LDAP URL.
//
// libcurl renders an LDAP search result as text: "DN: <dn>" and then one
// line per attribute value, "\t<attribute>: <value>", with binary values
// (attributes named ";binary", or values that are not printable) in Base64,
// written "\t<attribute>:: <base64>" by some libcurl builds.
#ifndef QOR_ENGINE_HTTP_LDAP_H_
#define QOR_ENGINE_HTTP_LDAP_H_

#include <optional>
#include <string>
#include <string_view>

namespace qor::pkix {

// The bytes of the first attribute value of the first entry; nullopt when
// there is none or its Base64 is invalid.
std::optional<std::string> FirstLdapValue(std::string_view curlOutput);

}  // namespace qor::pkix

#endif  // QOR_ENGINE_HTTP_LDAP_H_
