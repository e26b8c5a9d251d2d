#include "certificates/cert_info.h"

#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <vector>

#include "certificates/cert_fields.h"
#include "certificates/certificate.h"
#include "certificates/oids.h"
#include "core/base64.h"
#include "core/crypto_util.h"
#include "core/json_writer.h"

namespace qor {
namespace {

std::string CertBase64(const X509* cert) {
  return cert == nullptr ? std::string() : Base64Encode(CertificateDer(cert));
}

ByteView View(const ASN1_STRING* s) {
  if (s == nullptr) {
    return {};
  }
  return ByteView(ASN1_STRING_get0_data(s),
                  static_cast<std::size_t>(ASN1_STRING_length(s)));
}

// The name part of a Korean-style common name "홍길동()0001234567890123";
// other common names are given whole.
std::string UserName(const X509* cert) {
  std::string cn = NameEntry(X509_get_subject_name(cert), NID_commonName);
  const std::size_t paren = cn.find('(');
  if (paren != std::string::npos && paren > 0) {
    cn.resize(paren);
  }
  return cn;
}

// A short issuer label: its organisation, else its common name, else the
// whole name.
std::string IssuerLabel(const X509* cert) {
  const X509_NAME* issuer = X509_get_issuer_name(cert);
  std::string label = NameEntry(issuer, NID_organizationName);
  if (label.empty()) {
    label = NameEntry(issuer, NID_commonName);
  }
  return label.empty() ? NameText(issuer) : label;
}

std::string PublicKeyBase64(const X509* cert) {
  const X509_PUBKEY* spki = X509_get_X509_PUBKEY(cert);
  const int n = i2d_X509_PUBKEY(spki, nullptr);
  if (n <= 0) {
    return {};
  }
  Bytes der(static_cast<std::size_t>(n));
  unsigned char* p = der.data();
  i2d_X509_PUBKEY(spki, &p);
  return Base64Encode(der);
}

std::string PublicKeyAlgorithm(const X509* cert) {
  ASN1_OBJECT* alg = nullptr;
  X509_PUBKEY_get0_param(&alg, nullptr, nullptr, nullptr,
                         X509_get_X509_PUBKEY(cert));
  return OidText(alg);
}

}  // namespace

std::string CertInfoJson(const LoadedIdentity& identity, const X509* cert,
                         bool showVid) {
  // X509_get0_*_key_id cache the extensions first and want a mutable cert.
  X509* mcert = const_cast<X509*>(cert);
  const std::vector<std::string> policies = PolicyOids(cert);
  const ASN1_BIT_STRING* signature = nullptr;
  const X509_ALGOR* sigAlg = nullptr;
  X509_get0_signature(&signature, &sigAlg, cert);
  const EVP_PKEY* pub = X509_get0_pubkey(cert);

  return JsonObject()
      .Add("policy", policies.empty() ? std::string() : policies.front())
      .Add("certPEM", CertBase64(cert))
      .Add("encryptCertPEM", CertBase64(identity.kmCert.get()))
      .Add("userDN", NameText(X509_get_subject_name(cert)))
      .Add("vidRandom", showVid && !identity.vidRandom.empty()
                            ? Base64Encode(identity.vidRandom)
                            : std::string())
      .Add("serial", SerialText(cert))
      .Add("validateFrom", TimeText(X509_get0_notBefore(cert)))
      .Add("validateTo", TimeText(X509_get0_notAfter(cert)))
      .Add("signatureAlgorithmID",
           OidText(sigAlg != nullptr ? sigAlg->algorithm : nullptr))
      .Add("issuer", IssuerLabel(cert))
      // The record spells the issuer name member "issueDN".
      .Add("issueDN", NameText(X509_get_issuer_name(cert)))
      .Add("userPublicKeyAlgorithmID", PublicKeyAlgorithm(cert))
      .Add("detailValidateTo", TimeTextIso(X509_get0_notAfter(cert)))
      // ... and the signature member "singature".
      .Add("singature", Hex(View(signature)))
      .Add("username", UserName(cert))
      .Add("usage", KeyUsageText(cert))
      .Add("policyToName", PolicyName(cert))
      .Add("distributionPoints", DistributionPointsText(cert))
      .Add("authorityKeyID", Hex(View(X509_get0_authority_key_id(mcert))))
      .Add("userKeyID", Hex(View(X509_get0_subject_key_id(mcert))))
      .Add("publicKey", PublicKeyBase64(cert))
      .Add("keySize",
           pub != nullptr ? std::to_string(EVP_PKEY_get_bits(pub)) : "")
      .Finish();
}

}  // namespace qor
