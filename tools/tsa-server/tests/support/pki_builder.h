// Test certificates and revocation lists made with the OpenSSL API: root and
// intermediate CAs, user certificates with AIA and CRL distribution points,
// CRLs with chosen update times and revoked entries.
#ifndef TSA_TESTS_PKI_BUILDER_H_
#define TSA_TESTS_PKI_BUILDER_H_

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tsatest {

struct OsslFree {
  void operator()(X509* p) const noexcept { X509_free(p); }
  void operator()(X509_CRL* p) const noexcept { X509_CRL_free(p); }
  void operator()(EVP_PKEY* p) const noexcept { EVP_PKEY_free(p); }
};
using Cert = std::unique_ptr<X509, OsslFree>;
using Crl = std::unique_ptr<X509_CRL, OsslFree>;
using Key = std::unique_ptr<EVP_PKEY, OsslFree>;

// One of a few RSA-2048 keys made once per process (index 0 to 7).
EVP_PKEY* SharedKey(int index);

constexpr long kDay = 24 * 3600;

struct CertPlan {
  std::string commonName;
  bool isCa = false;
  // Validity, in seconds from now.
  long notBefore = -kDay;
  long notAfter = 365 * kDay;
  std::vector<std::string> caIssuers;
  std::vector<std::string> crlUrls;
};

// Issued by `issuer` with `issuerKey`; self-signed when `issuer` is null.
Cert IssueCert(const CertPlan& plan, EVP_PKEY* subjectKey, X509* issuer,
               EVP_PKEY* issuerKey);

// A TLS server certificate: IssueCert's user certificate with the subject
// alternative names `altNames` (OpenSSL's text, "IP:127.0.0.1") and the
// extended key usage serverAuth.
Cert IssueServerCert(const CertPlan& plan, const std::string& altNames,
                     EVP_PKEY* subjectKey, X509* issuer, EVP_PKEY* issuerKey);

struct CrlPlan {
  long thisUpdate = -3600;
  std::optional<long> nextUpdate = 7 * kDay;
  std::vector<X509*> revoked;
};

Crl IssueCrl(const CrlPlan& plan, X509* issuer, EVP_PKEY* issuerKey);

std::string Der(X509* cert);
std::string Der(X509_CRL* crl);
std::string Pem(X509* cert);
std::string PemPrivateKey(EVP_PKEY* key);
// Unencrypted PKCS #8 DER of the private key.
std::string Pkcs8Der(EVP_PKEY* key);
std::string Base64(const std::string& bytes);
std::optional<std::string> DecodeBase64(const std::string& text);

}  // namespace tsatest

#endif  // TSA_TESTS_PKI_BUILDER_H_
