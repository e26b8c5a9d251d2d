#include "certificates/cert_file_info.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include "certificates/signed_data.h"
#include "certificates/x509_text.h"
#include "text/text_codec.h"

namespace pyx {
namespace {

std::string Oid(const ASN1_OBJECT* obj) {
  char buf[128];
  const int n = obj != nullptr ? OBJ_obj2txt(buf, sizeof buf, obj, 1) : 0;
  return n > 0 && n < static_cast<int>(sizeof buf) ? std::string(buf) : "";
}

std::string FirstPolicy(X509* cert) {
  auto* policies = static_cast<CERTIFICATEPOLICIES*>(
      X509_get_ext_d2i(cert, NID_certificate_policies, nullptr, nullptr));
  std::string out;
  if (policies != nullptr && sk_POLICYINFO_num(policies) > 0) {
    out = Oid(sk_POLICYINFO_value(policies, 0)->policyid);
  }
  CERTIFICATEPOLICIES_free(policies);
  return out;
}

// The name part of a common name "홍길동()0001234567890123".
std::string UserName(X509* cert) {
  const X509_NAME* subject = X509_get_subject_name(cert);
  const int at = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
  if (at < 0) {
    return {};
  }
  unsigned char* utf8 = nullptr;
  const int n = ASN1_STRING_to_UTF8(
      &utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at)));
  std::string cn = n > 0 ? std::string(reinterpret_cast<char*>(utf8),
                                       static_cast<std::size_t>(n))
                         : "";
  OPENSSL_free(utf8);
  if (const std::size_t paren = cn.find('(');
      paren != std::string::npos && paren > 0) {
    cn.resize(paren);
  }
  return cn;
}

}  // namespace

std::optional<std::vector<std::pair<std::string, std::string>>>
CertificateFileFields(const std::string& fileBytes) {
  const std::string der = CertificateDer(fileBytes);
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  X509* cert = der.empty()
                   ? nullptr
                   : d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (cert == nullptr) {
    ERR_clear_error();
    return std::nullopt;
  }
  const X509_ALGOR* sigAlg = nullptr;
  X509_get0_signature(nullptr, &sigAlg, cert);
  ASN1_OBJECT* keyAlg = nullptr;
  X509_PUBKEY_get0_param(&keyAlg, nullptr, nullptr, nullptr,
                         X509_get_X509_PUBKEY(cert));
  const EVP_PKEY* key = X509_get0_pubkey(cert);
  const std::vector<std::pair<std::string, std::string>> all = {
      {"policy", FirstPolicy(cert)},
      {"userDN", NameText(X509_get_subject_name(cert))},
      {"username", UserName(cert)},
      {"issuerDN", NameText(X509_get_issuer_name(cert))},
      {"serial", SerialText(X509_get0_serialNumber(cert))},
      {"validateFrom", TimeText(X509_get0_notBefore(cert))},
      {"validateTo", TimeText(X509_get0_notAfter(cert))},
      {"keySize", key != nullptr ? std::to_string(EVP_PKEY_get_bits(key)) : ""},
      {"signatureAlgorithmID",
       Oid(sigAlg != nullptr ? sigAlg->algorithm : nullptr)},
      {"userPublicKeyAlgorithmID", Oid(keyAlg)},
      {"certPEM", Base64Encode(der)},
  };
  X509_free(cert);
  ERR_clear_error();
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& field : all) {
    if (!field.second.empty()) {
      out.push_back(field);
    }
  }
  return out;
}

}  // namespace pyx
