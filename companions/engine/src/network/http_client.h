// Small HTTP client on libcurl for the Engine's network exchanges: fetching
// issuer certificates and revocation lists named by certificates, and posting
// time-stamp requests.
//
// Every transfer has a connect timeout and a total timeout, follows no
// redirect (the Engine only contacts URLs that it was given), is limited to
// the schemes its caller allows and caps the size of the body it receives.
#ifndef QOR_ENGINE_HTTP_CLIENT_H_
#define QOR_ENGINE_HTTP_CLIENT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace qor::pkix {

enum class UrlSchemes {
  kWeb,        // http and https
  kDirectory,  // http, https, ldap and ldaps
};

struct HttpSettings {
  long connectTimeoutMs = 5000;
  long totalTimeoutMs = 15000;
  std::size_t maxBytes = 1 << 20;
};

// Default timeouts (connect 5 s, total 15 s), overridden by the environment
// variables QOR_HTTP_CONNECT_TIMEOUT and QOR_HTTP_TIMEOUT (whole seconds,
// 1 to 600; other values are ignored).
HttpSettings HttpSettingsFromEnvironment(std::size_t maxBytes);

struct HttpCredentials {
  std::string_view user;
  std::string_view password;
};

struct HttpResult {
  // The exchange completed, whatever its status.
  bool completed = false;
  // The HTTP status code; 0 for LDAP.
  long status = 0;
  std::string body;
  // Why the exchange did not complete. Never holds credentials.
  std::string error;
};

// Initialises libcurl once per process; false when that failed.
bool EnsureCurl();

// True when `url` parses and its scheme is one of `schemes`.
bool IsAllowedUrl(std::string_view url, UrlSchemes schemes);

HttpResult HttpGet(std::string_view url, UrlSchemes schemes,
                   const HttpSettings& settings);

// POSTs `body` with the given content type over http or https. Credentials,
// when given, go as HTTP Basic; they are never written anywhere else.
HttpResult HttpPost(std::string_view url, std::string_view body,
                    std::string_view contentType,
                    const HttpCredentials* credentials,
                    const HttpSettings& settings);

// The URL for messages: scheme, host, port and path, without any user
// name, password, query or fragment it may carry.
std::string RedactUrl(std::string_view url);

}  // namespace qor::pkix

#endif  // QOR_ENGINE_HTTP_CLIENT_H_
