#include "certificates/cert_fields.h"

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <ctime>

#include "certificates/oids.h"

namespace qor {
namespace {

// The string as UTF-8 with control bytes written \XX and a backslash \\,
// as in the RFC 2253 names: a NUL byte in a certificate text would otherwise
// cut every NUL-terminated copy of it short (a common name "Kim<NUL>.evil"
// read as "Kim"). Bytes above 0x7F stay as they are. Empty when the string
// is no valid text of its type.
std::string Utf8Of(const ASN1_STRING* s) {
  UniquePtr<BIO> bio(BIO_new(BIO_s_mem()));
  if (!bio || s == nullptr) {
    return {};
  }
  constexpr unsigned long kFlags =
      ASN1_STRFLGS_ESC_CTRL | ASN1_STRFLGS_UTF8_CONVERT;
  if (ASN1_STRING_print_ex(bio.get(), s, kFlags) < 0) {
    return {};
  }
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio.get(), &data);
  return n > 0 ? std::string(data, static_cast<std::size_t>(n)) : std::string();
}

bool Tm(const ASN1_TIME* time, std::tm* out) {
  return time != nullptr && ASN1_TIME_to_tm(time, out) == 1;
}

}  // namespace

std::string NameText(const X509_NAME* name) {
  UniquePtr<BIO> bio(BIO_new(BIO_s_mem()));
  if (!bio || name == nullptr) {
    return {};
  }
  // RFC 2253 layout (the same as RFC 4514) without escaping bytes above 0x7F:
  // Korean names stay readable UTF-8.
  constexpr unsigned long kFlags = XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB;
  if (X509_NAME_print_ex(bio.get(), name, 0, kFlags) < 0) {
    return {};
  }
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio.get(), &data);
  return n > 0 ? std::string(data, static_cast<std::size_t>(n)) : std::string();
}

std::string NameEntry(const X509_NAME* name, int nid) {
  const int i = X509_NAME_get_index_by_NID(name, nid, -1);
  if (i < 0) {
    return {};
  }
  return Utf8Of(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i)));
}

std::string TimeText(const ASN1_TIME* time) {
  std::tm tm{};
  char buf[32];
  if (!Tm(time, &tm) ||
      std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm) == 0) {
    return {};
  }
  return buf;
}

std::string TimeTextIso(const ASN1_TIME* time) {
  std::tm tm{};
  char buf[32];
  if (!Tm(time, &tm) ||
      std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm) == 0) {
    return {};
  }
  return buf;
}

std::string SerialText(const X509* cert) {
  UniquePtr<BIGNUM> bn(
      ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr));
  if (!bn) {
    return {};
  }
  char* dec = BN_bn2dec(bn.get());
  if (dec == nullptr) {
    return {};
  }
  std::string out(dec);
  OPENSSL_free(dec);
  return out;
}

namespace {

UniquePtr<CERTIFICATEPOLICIES> Policies(const X509* cert) {
  return UniquePtr<CERTIFICATEPOLICIES>(static_cast<CERTIFICATEPOLICIES*>(
      X509_get_ext_d2i(cert, NID_certificate_policies, nullptr, nullptr)));
}

}  // namespace

std::vector<std::string> PolicyOids(const X509* cert) {
  std::vector<std::string> out;
  UniquePtr<CERTIFICATEPOLICIES> policies = Policies(cert);
  for (int i = 0; policies && i < sk_POLICYINFO_num(policies.get()); ++i) {
    out.push_back(OidText(sk_POLICYINFO_value(policies.get(), i)->policyid));
  }
  return out;
}

std::string PolicyName(const X509* cert) {
  UniquePtr<CERTIFICATEPOLICIES> policies = Policies(cert);
  if (!policies || sk_POLICYINFO_num(policies.get()) == 0) {
    return {};
  }
  const POLICYINFO* first = sk_POLICYINFO_value(policies.get(), 0);
  for (int i = 0; i < sk_POLICYQUALINFO_num(first->qualifiers); ++i) {
    const POLICYQUALINFO* q = sk_POLICYQUALINFO_value(first->qualifiers, i);
    if (OBJ_obj2nid(q->pqualid) == NID_id_qt_unotice &&
        q->d.usernotice != nullptr && q->d.usernotice->exptext != nullptr) {
      std::string text = Utf8Of(q->d.usernotice->exptext);
      if (!text.empty()) {
        return text;
      }
    }
  }
  return OidText(first->policyid);
}

std::string KeyUsageText(const X509* cert) {
  static constexpr struct {
    uint32_t bit;
    const char* name;
  } kUsages[] = {
      {KU_DIGITAL_SIGNATURE, "digitalSignature"},
      {KU_NON_REPUDIATION, "nonRepudiation"},
      {KU_KEY_ENCIPHERMENT, "keyEncipherment"},
      {KU_DATA_ENCIPHERMENT, "dataEncipherment"},
      {KU_KEY_AGREEMENT, "keyAgreement"},
      {KU_KEY_CERT_SIGN, "keyCertSign"},
      {KU_CRL_SIGN, "cRLSign"},
      {KU_ENCIPHER_ONLY, "encipherOnly"},
      {KU_DECIPHER_ONLY, "decipherOnly"},
  };
  // X509_get_key_usage caches extensions and so takes a non-const pointer.
  const uint32_t usage = X509_get_key_usage(const_cast<X509*>(cert));
  if (usage == UINT32_MAX) {
    return {};
  }
  std::string out;
  for (const auto& u : kUsages) {
    if ((usage & u.bit) != 0) {
      if (!out.empty()) {
        out += ", ";
      }
      out += u.name;
    }
  }
  return out;
}

std::string DistributionPointsText(const X509* cert) {
  UniquePtr<CRL_DIST_POINTS> points(static_cast<CRL_DIST_POINTS*>(
      X509_get_ext_d2i(cert, NID_crl_distribution_points, nullptr, nullptr)));
  std::string out;
  for (int i = 0; points && i < sk_DIST_POINT_num(points.get()); ++i) {
    const DIST_POINT* dp = sk_DIST_POINT_value(points.get(), i);
    if (dp->distpoint == nullptr || dp->distpoint->type != 0) {
      continue;
    }
    const GENERAL_NAMES* names = dp->distpoint->name.fullname;
    for (int j = 0; j < sk_GENERAL_NAME_num(names); ++j) {
      const GENERAL_NAME* gn = sk_GENERAL_NAME_value(names, j);
      if (gn->type != GEN_URI) {
        continue;
      }
      if (!out.empty()) {
        out += '|';
      }
      out += Utf8Of(gn->d.uniformResourceIdentifier);
    }
  }
  return out;
}

}  // namespace qor
