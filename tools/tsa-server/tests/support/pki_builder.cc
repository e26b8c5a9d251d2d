/*
 * Builds certificates, revocation lists and RSA keys in memory with OpenSSL and encodes them as
 * DER, PEM, PKCS #8 or Base64. The issuing functions fill an object from a plan, add its
 * extensions and sign at the end, because the signature covers everything before it. Keys are lent
 * out from a table shared by the whole process, while certificates and lists belong to the caller.
 * OpenSSL failures caught by Check surface as exceptions, so a test never goes on with a
 * half-built fixture.
 */
#include "pki_builder.h"

#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <array>
#include <mutex>
#include <stdexcept>

namespace tsatest {
namespace {

// An ordinary function rather than assert, so the OpenSSL calls written inside its argument run in
// every build.
void Check(bool ok, const char* what) {
  if (!ok) {
    throw std::runtime_error(std::string("fixture: ") + what);
  }
}

// The value is OpenSSL's configuration text. Forms such as "hash" and "keyid:always" are worked
// out from the context: the first from the public key of cert, the second from the subject key
// identifier of issuer. Both must be in place before the call.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  Check(ext != nullptr, "extension");
  Check(X509_add_ext(cert, ext, -1) == 1, "add extension");
  // X509_add_ext stored a copy, so this one is still ours to free.
  X509_EXTENSION_free(ext);
}

GENERAL_NAME* UriName(const std::string& url) {
  GENERAL_NAME* name = GENERAL_NAME_new();
  ASN1_IA5STRING* text = ASN1_IA5STRING_new();
  Check(
      name != nullptr && text != nullptr &&
          ASN1_STRING_set(text, url.data(), static_cast<int>(url.size())) == 1,
      "URI name");
  // The set0 call hands text over to name, and the caller then owns name.
  GENERAL_NAME_set0_value(name, GEN_URI, text);
  return name;
}

// Built from objects rather than OpenSSL's configuration text, which splits
// at commas, so that URLs may hold them (LDAP URLs name DNs).
void AddCaIssuers(X509* cert, const std::vector<std::string>& urls) {
  AUTHORITY_INFO_ACCESS* aia = sk_ACCESS_DESCRIPTION_new_null();
  Check(aia != nullptr, "AIA");
  for (const std::string& url : urls) {
    ACCESS_DESCRIPTION* ad = ACCESS_DESCRIPTION_new();
    Check(ad != nullptr, "access description");
    // A new ACCESS_DESCRIPTION comes with a default method and location, which are freed before
    // being replaced. The object from OBJ_nid2obj is a static table entry and needs no matching
    // free.
    ASN1_OBJECT_free(ad->method);
    ad->method = OBJ_nid2obj(NID_ad_ca_issuers);
    GENERAL_NAME_free(ad->location);
    ad->location = UriName(url);
    Check(sk_ACCESS_DESCRIPTION_push(aia, ad) > 0, "AIA entry");
  }
  // This encodes the list into the certificate, so the list can be freed afterwards together with
  // the entries pushed onto it. X509V3_ADD_DEFAULT fails if the extension is already present, and
  // the 0 marks it as not critical.
  Check(
      X509_add1_ext_i2d(cert, NID_info_access, aia, 0, X509V3_ADD_DEFAULT) == 1,
      "add AIA");
  AUTHORITY_INFO_ACCESS_free(aia);
}

// One distribution point per URL, each a full name.
void AddCrlPoints(X509* cert, const std::vector<std::string>& urls) {
  CRL_DIST_POINTS* points = sk_DIST_POINT_new_null();
  Check(points != nullptr, "CRL points");
  for (const std::string& url : urls) {
    DIST_POINT* point = DIST_POINT_new();
    DIST_POINT_NAME* name = DIST_POINT_NAME_new();
    GENERAL_NAMES* names = sk_GENERAL_NAME_new_null();
    Check(point != nullptr && name != nullptr && names != nullptr &&
              sk_GENERAL_NAME_push(names, UriName(url)) > 0,
          "CRL point");
    // The type selects the union member: 0 means fullname, 1 would mean a name relative to the
    // issuer.
    name->type = 0;
    name->name.fullname = names;
    point->distpoint = name;
    // Each push or assignment passes ownership upwards, from names to name to point to points, so
    // the single free at the end releases the whole chain.
    Check(sk_DIST_POINT_push(points, point) > 0, "CRL point entry");
  }
  Check(X509_add1_ext_i2d(cert, NID_crl_distribution_points, points, 0,
                          X509V3_ADD_DEFAULT) == 1,
        "add CRL points");
  CRL_DIST_POINTS_free(points);
}

template <typename T>
std::string ToDer(int (*i2d)(const T*, unsigned char**), const T* object) {
  // Starting from null makes i2d allocate the buffer and leave der at its beginning; given a
  // buffer, it would move the pointer past the data.
  unsigned char* der = nullptr;
  const int size = i2d(object, &der);
  Check(size > 0, "DER encoding");
  std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(size));
  OPENSSL_free(der);
  return out;
}

}  // namespace

// A key is generated on first use, and the same index then gives the same key for the rest of the
// process. The array keeps ownership, so callers must not free the result. The lock prevents two
// threads from filling one slot twice. An index outside 0 to 7 makes at() throw; -1 turns into a
// huge unsigned value and is caught the same way.
EVP_PKEY* SharedKey(int index) {
  static std::array<Key, 8> keys;
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  Key& key = keys.at(static_cast<std::size_t>(index));
  if (!key) {
    key.reset(EVP_RSA_gen(2048));
    Check(key != nullptr, "RSA key");
  }
  return key.get();
}

// The subject key goes into the certificate and issuerKey signs it. For a self-signed one both
// must be the same pair, or the signature will not verify. Neither key is consumed.
Cert IssueCert(const CertPlan& plan, EVP_PKEY* subjectKey, X509* issuer,
               EVP_PKEY* issuerKey) {
  Cert cert(X509_new());
  // Version numbers are encoded from zero, so 2 means v3, the version that allows extensions.
  Check(cert != nullptr && X509_set_version(cert.get(), 2) == 1, "certificate");
  BIGNUM* serial = BN_new();
  // With the top bit forced on, the serial is never zero and always 64 bits long. In DER that
  // takes 9 bytes, since a leading zero byte keeps it positive.
  Check(serial != nullptr &&
            BN_rand(serial, 64, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY) == 1 &&
            BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert.get())) !=
                nullptr,
        "serial");
  BN_free(serial);
  // Both ends are offsets from now: the default plan runs from 86400 seconds ago to 31536000
  // seconds ahead.
  Check(X509_gmtime_adj(X509_getm_notBefore(cert.get()), plan.notBefore) !=
                nullptr &&
            X509_gmtime_adj(X509_getm_notAfter(cert.get()), plan.notAfter) !=
                nullptr,
        "validity");
  // This points into the certificate, so the entries added below change it in place. The subject
  // must be complete before the issuer name is set, because a self-signed certificate copies it
  // from here.
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("KR"), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(
      name, "CN", MBSTRING_UTF8,
      reinterpret_cast<const unsigned char*>(plan.commonName.c_str()), -1, -1,
      0);
  X509* signer = issuer != nullptr ? issuer : cert.get();
  Check(X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) == 1 &&
            X509_set_pubkey(cert.get(), subjectKey) == 1,
        "names");
  // Comes after X509_set_pubkey because "hash" is computed from the public key.
  AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (issuer != nullptr) {
    AddExtension(cert.get(), signer, NID_authority_key_identifier,
                 "keyid:always");
  }
  if (plan.isCa) {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), signer, NID_key_usage,
                 "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert.get(), signer, NID_basic_constraints,
                 "critical,CA:FALSE");
    AddExtension(cert.get(), signer, NID_key_usage,
                 "critical,digitalSignature,nonRepudiation");
  }
  // An empty list leaves the extension out altogether instead of adding an empty one.
  if (!plan.caIssuers.empty()) {
    AddCaIssuers(cert.get(), plan.caIssuers);
  }
  if (!plan.crlUrls.empty()) {
    AddCrlPoints(cert.get(), plan.crlUrls);
  }
  // X509_sign returns the size of the signature, so success is any value above 0.
  Check(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0,
        "signing the certificate");
  return cert;
}

Cert IssueServerCert(const CertPlan& plan, const std::string& altNames,
                     EVP_PKEY* subjectKey, X509* issuer, EVP_PKEY* issuerKey) {
  Cert cert = IssueCert(plan, subjectKey, issuer, issuerKey);
  X509* signer = issuer != nullptr ? issuer : cert.get();
  AddExtension(cert.get(), signer, NID_subject_alt_name, altNames);
  AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
  // IssueCert has already signed, but the two extensions added since then changed the signed
  // content, so that signature no longer matches and is replaced.
  Check(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0,
        "signing the server certificate");
  return cert;
}

// The issuer must carry a subject key identifier, as certificates from IssueCert do, because the
// list's authority key identifier is taken from it with keyid:always. Version 1 here means v2,
// which extensions in a list require.
Crl IssueCrl(const CrlPlan& plan, X509* issuer, EVP_PKEY* issuerKey) {
  Crl crl(X509_CRL_new());
  Check(crl != nullptr && X509_CRL_set_version(crl.get(), 1) == 1 &&
            X509_CRL_set_issuer_name(crl.get(),
                                     X509_get_subject_name(issuer)) == 1,
        "CRL");
  // Passing null makes OpenSSL allocate a new time. The set1 call copies it, so it is freed right
  // after.
  ASN1_TIME* thisUpdate = X509_gmtime_adj(nullptr, plan.thisUpdate);
  Check(thisUpdate != nullptr &&
            X509_CRL_set1_lastUpdate(crl.get(), thisUpdate) == 1,
        "thisUpdate");
  ASN1_TIME_free(thisUpdate);
  // Without a value the list carries no nextUpdate field at all.
  if (plan.nextUpdate) {
    ASN1_TIME* next = X509_gmtime_adj(nullptr, *plan.nextUpdate);
    Check(next != nullptr && X509_CRL_set1_nextUpdate(crl.get(), next) == 1,
          "nextUpdate");
    ASN1_TIME_free(next);
  }
  // Only the serial number is taken from each certificate; nothing here compares its issuer with
  // that of the list.
  for (X509* cert : plan.revoked) {
    X509_REVOKED* entry = X509_REVOKED_new();
    ASN1_TIME* when = X509_gmtime_adj(nullptr, -600);
    Check(entry != nullptr && when != nullptr &&
              X509_REVOKED_set_serialNumber(entry,
                                            X509_get_serialNumber(cert)) == 1 &&
              X509_REVOKED_set_revocationDate(entry, when) == 1 &&
              X509_CRL_add0_revoked(crl.get(), entry) == 1,
          "revoked entry");
    // The date was copied into the entry, and add0 gave the entry to the list, so only the date is
    // left to free.
    ASN1_TIME_free(when);
  }
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, nullptr, nullptr, crl.get(), 0);
  X509_EXTENSION* aki = X509V3_EXT_conf_nid(
      nullptr, &ctx, NID_authority_key_identifier, "keyid:always");
  Check(aki != nullptr && X509_CRL_add_ext(crl.get(), aki, -1) == 1,
        "CRL extension");
  X509_EXTENSION_free(aki);
  // Sorting orders the entries by serial number and must come before signing, since the signature
  // covers their order.
  Check(X509_CRL_sort(crl.get()) == 1 &&
            X509_CRL_sign(crl.get(), issuerKey, EVP_sha256()) > 0,
        "signing the CRL");
  return crl;
}

std::string Der(X509* cert) { return ToDer<X509>(i2d_X509, cert); }
std::string Der(X509_CRL* crl) { return ToDer<X509_CRL>(i2d_X509_CRL, crl); }

std::string Pem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  Check(bio != nullptr && PEM_write_bio_X509(bio, cert) == 1, "PEM");
  char* data = nullptr;
  // data points into the BIO's own memory, so it has to be copied before BIO_free.
  const long size = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return out;
}

std::string PemPrivateKey(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  // No cipher and no passphrase are given, so the key is written unencrypted.
  Check(bio != nullptr && PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr,
                                                   0, nullptr, nullptr) == 1,
        "PEM key");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return out;
}

std::string Pkcs8Der(EVP_PKEY* key) {
  unsigned char* der = nullptr;
  // Makes a separate structure and leaves key unchanged; it is freed once its DER has been
  // written.
  PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key);
  Check(info != nullptr, "PKCS #8");
  const int infoSize = i2d_PKCS8_PRIV_KEY_INFO(info, &der);
  PKCS8_PRIV_KEY_INFO_free(info);
  Check(infoSize > 0, "PKCS #8 DER");
  std::string out(reinterpret_cast<char*>(der),
                  static_cast<std::size_t>(infoSize));
  OPENSSL_free(der);
  return out;
}

std::string Base64(const std::string& bytes) {
  // Four characters for each group of up to three bytes, plus the zero byte that EVP_EncodeBlock
  // appends. Five bytes need 4 * 2 + 1 = 9; the call returns 8 and the resize drops the
  // terminator.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()),
                      static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::optional<std::string> DecodeBase64(const std::string& text) {
  // Text without its padding is refused here: "TQ" has two characters and gives nullopt.
  if (text.size() % 4 != 0) {
    return std::nullopt;
  }
  std::string out(text.size() / 4 * 3, '\0');
  const int n =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size()));
  if (n < 0) {
    return std::nullopt;
  }
  std::size_t size = static_cast<std::size_t>(n);
  // EVP_DecodeBlock counts padding as decoded zero bytes. For "TQ==" it returns 3, and the two '='
  // bring that down to the single byte "M".
  for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) {
    --size;
  }
  out.resize(size);
  return out;
}

}  // namespace tsatest
