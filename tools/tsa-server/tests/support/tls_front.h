// A TLS front for a loopback server: the system's stunnel on a free port,
// presenting a test certificate and passing the plain bytes on to
// 127.0.0.1:<target>, the way a server behind a TLS terminator is reached.
#ifndef TSA_TESTS_TLS_FRONT_H_
#define TSA_TESTS_TLS_FRONT_H_

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "loopback_daemon.h"
#include "pki_builder.h"

namespace tsatest {

// The certificate authority of the test TLS servers, and server
// certificates for 127.0.0.1 that it issues, good and bad.
enum class TlsServerCert {
  kGood,       // issued by the CA, for IP 127.0.0.1, current
  kUnknownCa,  // the same, but issued by another CA
  kWrongName,  // issued by the CA, for the DNS name elsewhere.test only
  kExpired,    // issued by the CA, for 127.0.0.1, expired yesterday
};

struct TlsPki {
  TlsPki();
  // A certificate of `kind` for ServerKey().
  Cert ServerCert(TlsServerCert kind) const;
  static EVP_PKEY* ServerKey();

  Cert ca;
  Cert otherCa;
};

class TlsFront {
 public:
  // Its configuration, certificate, key and log go into `folder` (created).
  // Null with `error` set when stunnel does not start.
  static std::unique_ptr<TlsFront> Start(const std::string& folder, X509* cert,
                                         EVP_PKEY* key, uint16_t target,
                                         std::string* error);

  uint16_t port() const { return daemon_->port(); }
  // https://127.0.0.1:PORT<path>
  std::string Url(std::string_view path) const;

 private:
  explicit TlsFront(std::unique_ptr<LoopbackDaemon> daemon)
      : daemon_(std::move(daemon)) {}
  std::unique_ptr<LoopbackDaemon> daemon_;
};

}  // namespace tsatest

#endif  // TSA_TESTS_TLS_FRONT_H_
