/*
 * Issues the certificates of the test TLS servers and runs stunnel in front of a plain loopback
 * port. TlsPki holds two self-signed CAs, and ServerCert signs with one or the other depending on
 * the kind asked for. TlsFront::Start writes the certificate and key once, then has LoopbackDaemon
 * launch stunnel with a configuration written for the port it is given.
 */
#include "tls_front.h"

#include <filesystem>

#include "pki_builder.h"
#include "temp_dir.h"

namespace tsatest {
namespace {

EVP_PKEY* CaKey() { return SharedKey(5); }
EVP_PKEY* OtherCaKey() { return SharedKey(6); }

}  // namespace

// Both CAs are issued with a null issuer and the same key as subject and signer, which makes them
// self-signed. Their validity begins a day in the past, so they are already current when a test
// uses them.
TlsPki::TlsPki()
    : ca(IssueCert({"Test TLS CA", true, -kDay, 3650 * kDay, {}, {}}, CaKey(),
                   nullptr, CaKey())),
      otherCa(IssueCert({"Other TLS CA", true, -kDay, 3650 * kDay, {}, {}},
                        OtherCaKey(), nullptr, OtherCaKey())) {}

EVP_PKEY* TlsPki::ServerKey() { return SharedKey(7); }

Cert TlsPki::ServerCert(TlsServerCert kind) const {
  CertPlan plan{"127.0.0.1", false, -kDay, 30 * kDay, {}, {}};
  const char* names = "IP:127.0.0.1";
  X509* issuer = ca.get();
  EVP_PKEY* issuerKey = CaKey();
  // Each faulty kind departs from the good plan in one respect, so a failed handshake has one
  // cause. For example, kExpired runs from 30 days ago to yesterday but keeps the right address
  // and CA.
  switch (kind) {
    case TlsServerCert::kGood:
      break;
    case TlsServerCert::kUnknownCa:
      issuer = otherCa.get();
      issuerKey = OtherCaKey();
      break;
    case TlsServerCert::kWrongName:
      plan.commonName = "elsewhere.test";
      names = "DNS:elsewhere.test";
      break;
    case TlsServerCert::kExpired:
      plan.notBefore = -30 * kDay;
      plan.notAfter = -kDay;
      break;
  }
  return IssueServerCert(plan, names, ServerKey(), issuer, issuerKey);
}

std::unique_ptr<TlsFront> TlsFront::Start(const std::string& folder, X509* cert,
                                          EVP_PKEY* key, uint16_t target,
                                          std::string* error) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  WriteFile(folder + "/cert.pem", Pem(cert));
  WriteFile(folder + "/key.pem", PemPrivateKey(key));
  // In the foreground, without a pid file or syslog: the test owns the
  // process and its log.
  const auto config = [&](uint16_t port, std::string*) {
    // The options above [front] are global to stunnel, while accept, connect, cert and key belong
    // to that one service.
    WriteFile(folder + "/stunnel.conf",
              "foreground = yes\npid =\nsyslog = no\ndebug = 5\n[front]\n"
              "accept = 127.0.0.1:" +
                  std::to_string(port) + "\nconnect = 127.0.0.1:" +
                  std::to_string(target) + "\ncert = " + folder +
                  "/cert.pem\nkey = " + folder + "/key.pem\n");
    return std::vector<std::string>{QOR_TEST_STUNNEL, folder + "/stunnel.conf"};
  };
  std::unique_ptr<LoopbackDaemon> daemon =
      LoopbackDaemon::Start(config, folder + "/stunnel.log", error);
  if (!daemon) {
    return nullptr;
  }
  return std::unique_ptr<TlsFront>(new TlsFront(std::move(daemon)));
}

std::string TlsFront::Url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port()) + std::string(path);
}

}  // namespace tsatest
