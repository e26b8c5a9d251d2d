// Which certificate authorities an https (or ldaps) server must chain to.
//
// By default libcurl's own: the system's store as libcurl was built with it
// (on Debian the bundle /etc/ssl/certs/ca-certificates.crt and the folder
// /etc/ssl/certs; OpenSSL's SSL_CERT_FILE and SSL_CERT_DIR do not change
// it). When QOR_HTTPS_TRUST_DIR names a folder, its certificates are
// trusted instead of the system's store, read with the rules of the
// validation trust folder at every exchange. Certificate and host name
// verification stay on either way.
#ifndef QOR_ENGINE_HTTP_TRUST_H_
#define QOR_ENGINE_HTTP_TRUST_H_

#include <curl/curl.h>

#include <string>

namespace qor::pkix {

// Sets the trust anchors of `curl` for a transfer over TLS. False with
// `error` set when QOR_HTTPS_TRUST_DIR names a folder that holds no
// certificate: nothing could verify, and the transfer must not start.
bool ApplyHttpsTrust(CURL* curl, std::string* error);

}  // namespace qor::pkix

#endif  // QOR_ENGINE_HTTP_TRUST_H_
