/*
 * Generates RSA keys and issues X.509 certificates with OpenSSL: a self-signed authority kept in a
 * folder, and user certificates signed by it. LoadOrCreateAuthority reads the stored pair or makes
 * and writes a new one, and IssueUserCertificate then signs with the Authority it returned. The
 * helpers add one part of a certificate each and report success as a bool, which the issuing
 * functions turn into a Failure. Signing comes last in both, since a later change to the
 * certificate would invalidate the signature.
 */
#include "keygen_certs.h"

#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <utility>

#include "certificates/certificate.h"
#include "core/core.h"
#include "core/crypto_util.h"
#include "keygen_files.h"
#include "system/file_io.h"
#include "system/system_files.h"

namespace qor::keygen {
namespace {

constexpr long kDay = 24 * 60 * 60;

Failure Failed(const std::string& what) {
  return Fail(err::kInternal, "cannot make the " + what);
}

// The -1 and 0 append the value as a name component of its own, so the order of calls is the order
// in the name. OpenSSL also enforces length limits here: a country that is not two characters
// fails, and so does an empty value.
bool AddNameEntry(X509_NAME* name, const char* field, const std::string& v) {
  return X509_NAME_add_entry_by_txt(
             name, field, MBSTRING_UTF8,
             reinterpret_cast<const unsigned char*>(v.data()),
             static_cast<int>(v.size()), -1, 0) == 1;
}

// The context supplies the subject and issuer certificates that values such as "hash" and
// "keyid:always" are computed from. X509_add_ext stores a copy, so the local extension is still
// freed here.
bool AddConfExtension(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
  UniquePtr<X509_EXTENSION> ext(X509V3_EXT_nconf_nid(nullptr, ctx, nid, value));
  return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

// Until GENERAL_NAME_set0_value hands the string to the name, it has no other owner and must be
// freed on failure; freeing null is harmless.
UniquePtr<GENERAL_NAME> UriName(const std::string& uri) {
  UniquePtr<GENERAL_NAME> gn(GENERAL_NAME_new());
  ASN1_IA5STRING* ia5 = ASN1_IA5STRING_new();
  if (!gn || ia5 == nullptr ||
      ASN1_STRING_set(ia5, uri.data(), static_cast<int>(uri.size())) != 1) {
    ASN1_IA5STRING_free(ia5);
    return nullptr;
  }
  GENERAL_NAME_set0_value(gn.get(), GEN_URI, ia5);
  return gn;
}

// certificatePolicies with one policy and, when given, its user notice.
bool AddPolicy(X509* cert, const std::string& oidText,
               const std::string& notice) {
  UniquePtr<CERTIFICATEPOLICIES> policies(CERTIFICATEPOLICIES_new());
  POLICYINFO* info = POLICYINFO_new();
  // A successful push makes the stack own info, so the later early returns free it along with
  // policies. Only a failed push leaves it to be freed by hand.
  if (!policies || info == nullptr ||
      sk_POLICYINFO_push(policies.get(), info) == 0) {
    POLICYINFO_free(info);
    return false;
  }
  ASN1_OBJECT_free(info->policyid);
  info->policyid = OBJ_txt2obj(oidText.c_str(), 1);
  if (info->policyid == nullptr) {
    return false;
  }
  if (!notice.empty()) {
    // The qualifiers are created only when there is a notice, because the field is optional and an
    // empty sequence is not allowed in it. Each piece is attached to its parent as soon as it
    // exists, so a failure further down leaks nothing.
    info->qualifiers = sk_POLICYQUALINFO_new_null();
    POLICYQUALINFO* q = POLICYQUALINFO_new();
    if (info->qualifiers == nullptr || q == nullptr ||
        sk_POLICYQUALINFO_push(info->qualifiers, q) == 0) {
      POLICYQUALINFO_free(q);
      return false;
    }
    q->pqualid = OBJ_nid2obj(NID_id_qt_unotice);
    q->d.usernotice = USERNOTICE_new();
    if (q->d.usernotice == nullptr) {
      return false;
    }
    q->d.usernotice->exptext = ASN1_UTF8STRING_new();
    if (q->d.usernotice->exptext == nullptr ||
        ASN1_STRING_set(q->d.usernotice->exptext, notice.data(),
                        static_cast<int>(notice.size())) != 1) {
      return false;
    }
  }
  // Encodes the structure into a new non-critical extension, leaving policies to be freed here.
  // X509V3_ADD_DEFAULT fails if the certificate already has this extension.
  return X509_add1_ext_i2d(cert, NID_certificate_policies, policies.get(), 0,
                           X509V3_ADD_DEFAULT) == 1;
}

bool AddCrlDistributionPoint(X509* cert, const std::string& url) {
  UniquePtr<CRL_DIST_POINTS> points(CRL_DIST_POINTS_new());
  DIST_POINT* dp = DIST_POINT_new();
  if (!points || dp == nullptr || sk_DIST_POINT_push(points.get(), dp) == 0) {
    DIST_POINT_free(dp);
    return false;
  }
  dp->distpoint = DIST_POINT_NAME_new();
  if (dp->distpoint == nullptr) {
    return false;
  }
  // Type 0 selects fullname in the union; 1 would mean a name relative to the issuer. It must
  // agree with the member filled in next, since encoding and freeing both follow it.
  dp->distpoint->type = 0;
  dp->distpoint->name.fullname = GENERAL_NAMES_new();
  UniquePtr<GENERAL_NAME> uri = UriName(url);
  if (dp->distpoint->name.fullname == nullptr || !uri ||
      sk_GENERAL_NAME_push(dp->distpoint->name.fullname, uri.get()) == 0) {
    return false;
  }
  // The stack owns the name only after the push succeeds; releasing it earlier would leak it on
  // failure, and not at all would free it twice.
  uri.release();
  return X509_add1_ext_i2d(cert, NID_crl_distribution_points, points.get(), 0,
                           X509V3_ADD_DEFAULT) == 1;
}

// Either URL may be empty and is then left out, but not both: the extension needs at least one
// entry, which the caller checks.
bool AddAuthorityInfoAccess(X509* cert, const std::string& caIssuers,
                            const std::string& ocsp) {
  UniquePtr<AUTHORITY_INFO_ACCESS> aia(AUTHORITY_INFO_ACCESS_new());
  if (!aia) {
    return false;
  }
  auto add = [&aia](int methodNid, const std::string& url) {
    if (url.empty()) {
      return true;
    }
    ACCESS_DESCRIPTION* ad = ACCESS_DESCRIPTION_new();
    if (ad == nullptr || sk_ACCESS_DESCRIPTION_push(aia.get(), ad) == 0) {
      ACCESS_DESCRIPTION_free(ad);
      return false;
    }
    // ACCESS_DESCRIPTION_new fills in a placeholder method and location, so each is freed before
    // it is replaced.
    ASN1_OBJECT_free(ad->method);
    ad->method = OBJ_nid2obj(methodNid);
    UniquePtr<GENERAL_NAME> uri = UriName(url);
    if (!uri) {
      return false;
    }
    GENERAL_NAME_free(ad->location);
    ad->location = uri.release();
    return true;
  };
  return add(NID_ad_OCSP, ocsp) && add(NID_ad_ca_issuers, caIssuers) &&
         X509_add1_ext_i2d(cert, NID_info_access, aia.get(), 0,
                           X509V3_ADD_DEFAULT) == 1;
}

// Validity relative to now, in seconds.
bool SetValidity(X509* cert, long fromOffset, long toOffset) {
  // The null time means now, and the offsets are added to it in seconds: -kDay gives a day ago.
  return X509_time_adj_ex(X509_getm_notBefore(cert), 0, fromOffset, nullptr) !=
             nullptr &&
         X509_time_adj_ex(X509_getm_notAfter(cert), 0, toOffset, nullptr) !=
             nullptr;
}

bool SignCertificate(X509* cert, EVP_PKEY* key) {
  // X509_sign returns the signature's size, not 1, on success, hence the comparison with 0.
  UniquePtr<EVP_MD> sha256 = FetchDigest("SHA256");
  return sha256 && X509_sign(cert, key, sha256.get()) > 0;
}

UniquePtr<X509> NewCertificate(uint64_t serial) {
  UniquePtr<X509> cert(X509_new_ex(LibraryContext(), nullptr));
  if (!cert || X509_set_version(cert.get(), X509_VERSION_3) != 1 ||
      ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert.get()), serial) != 1) {
    return nullptr;
  }
  return cert;
}

Expected<Authority> CreateAuthority(const Options& options) {
  Expected<UniquePtr<EVP_PKEY>> key = GenerateRsaKey(2048);
  if (!key) {
    return key.TakeFailure();
  }
  Authority ca;
  ca.key = std::move(*key);
  ca.cert = NewCertificate(1);
  if (!ca.cert) {
    return Failed("CA certificate");
  }
  X509* cert = ca.cert.get();
  X509_NAME* name = X509_get_subject_name(cert);
  X509V3_CTX ctx;
  // Subject and issuer are the same certificate here, as it signs itself.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  // The order matters: the name is complete before it is copied as the issuer, and the public key
  // is set before the subject key identifier, which is a hash of it. Validity reaches 400 days
  // back so that an expired user certificate made for up to 399 days still starts within it; one
  // of 365 days starts 366 days ago.
  if (!AddNameEntry(name, "C", "KR") || !AddNameEntry(name, "O", options.caO) ||
      !AddNameEntry(name, "CN", options.caCn) ||
      X509_set_issuer_name(cert, name) != 1 ||
      X509_set_pubkey(cert, ca.key.get()) != 1 ||
      !SetValidity(cert, -400 * kDay, 3650 * kDay) ||
      !AddConfExtension(cert, &ctx, NID_basic_constraints,
                        "critical,CA:TRUE") ||
      !AddConfExtension(cert, &ctx, NID_key_usage,
                        "critical,keyCertSign,cRLSign") ||
      !AddConfExtension(cert, &ctx, NID_subject_key_identifier, "hash") ||
      !SignCertificate(cert, ca.key.get())) {
    return Failed("CA certificate");
  }
  return ca;
}

Expected<Authority> ReadAuthority(const std::string& certPath,
                                  const std::string& keyPath) {
  // Both files are limited to 1 MiB (1 << 20 bytes). The certificate must be DER and the key PEM,
  // as LoadOrCreateAuthority writes them.
  Expected<SecureBytes> certDer = ReadSmallFile(certPath, 1 << 20);
  if (!certDer) {
    return certDer.TakeFailure();
  }
  Authority ca;
  ca.cert = ParseCertificateDer(*certDer);
  if (!ca.cert) {
    return Fail(err::kCertificateInvalid,
                certPath + " is not a DER certificate");
  }
  Expected<SecureBytes> keyPem = ReadSmallFile(keyPath, 1 << 20);
  if (!keyPem) {
    return keyPem.TakeFailure();
  }
  // The BIO reads straight from keyPem without copying, so keyPem must outlive it.
  UniquePtr<BIO> bio(
      BIO_new_mem_buf(keyPem->data(), static_cast<int>(keyPem->size())));
  ca.key.reset(bio ? PEM_read_bio_PrivateKey_ex(bio.get(), nullptr, nullptr,
                                                nullptr, LibraryContext(),
                                                nullptr)
                   : nullptr);
  if (!ca.key) {
    return Fail(err::kKeyFormatUnknown, keyPath + " is not a PEM private key");
  }
  // With a mismatched pair, signing would still succeed, but the certificates issued would not
  // verify against this authority.
  if (X509_check_private_key(ca.cert.get(), ca.key.get()) != 1) {
    return Fail(err::kKeyMismatch, keyPath + " does not belong to " + certPath);
  }
  return ca;
}

}  // namespace

Expected<UniquePtr<EVP_PKEY>> GenerateRsaKey(int bits) {
  // The size is read as a variadic size_t, which the compiler does not check, so the cast is
  // required.
  UniquePtr<EVP_PKEY> key(EVP_PKEY_Q_keygen(LibraryContext(), nullptr, "RSA",
                                            static_cast<std::size_t>(bits)));
  if (!key) {
    return Failed("RSA key");
  }
  return key;
}

// Reuses the authority only if both files exist; its names then come from the stored certificate
// and the options are ignored. `created` becomes true only after both files are written, so it
// stays false on failure.
Expected<Authority> LoadOrCreateAuthority(const std::string& dir,
                                          const Options& options,
                                          bool& created) {
  const std::string certPath = dir + "/ca.der";
  const std::string keyPath = dir + "/ca-key.pem";
  created = false;
  if (sys::IsRegularFile(certPath) && sys::IsRegularFile(keyPath)) {
    return ReadAuthority(certPath, keyPath);
  }
  Expected<Authority> ca = CreateAuthority(options);
  if (!ca) {
    return ca;
  }
  UniquePtr<BIO> mem(BIO_new(BIO_s_mem()));
  // No cipher is given, so the key is written unencrypted; that is why its file gets mode 0600
  // while the certificate gets 0644.
  if (!mem || PEM_write_bio_PrivateKey(mem.get(), ca->key.get(), nullptr,
                                       nullptr, 0, nullptr, nullptr) != 1) {
    return Failed("CA key file");
  }
  char* pem = nullptr;
  // pem points into the BIO's own buffer, so mem must live until the key file is written.
  const long pemSize = BIO_get_mem_data(mem.get(), &pem);
  const Bytes der = CertificateDer(ca->cert.get());
  if (Status s = MakeFolders(dir); !s) {
    return s.TakeFailure();
  }
  if (Status s = WriteNewFile(certPath, der, 0644); !s) {
    return s.TakeFailure();
  }
  if (Status s =
          WriteNewFile(keyPath,
                       ByteView(reinterpret_cast<const unsigned char*>(pem),
                                static_cast<std::size_t>(pemSize)),
                       0600);
      !s) {
    return s.TakeFailure();
  }
  created = true;
  return ca;
}

Expected<UniquePtr<X509>> IssueUserCertificate(const Authority& ca,
                                               EVP_PKEY* userKey,
                                               const Options& options,
                                               Usage usage, uint64_t serial) {
  UniquePtr<X509> owned = NewCertificate(serial);
  if (!owned) {
    return Failed("user certificate");
  }
  X509* cert = owned.get();
  X509_NAME* name = X509_get_subject_name(cert);
  bool ok =
      AddNameEntry(name, "C", options.c) && AddNameEntry(name, "O", options.o);
  for (const std::string& ou : options.ou) {
    // Once a step fails, `ok &&` skips the remaining ones, and the single check before signing
    // reports it.
    ok = ok && AddNameEntry(name, "OU", ou);
  }
  ok = ok && AddNameEntry(name, "CN", options.cn);
  const long days = static_cast<long>(options.days) * kDay;
  // An expired certificate ended a day ago.
  const long from = options.expired ? -days - kDay : -kDay / 24;
  const long to = options.expired ? -kDay : days;
  X509V3_CTX ctx;
  // The authority is the issuer in this context, so "keyid:always" copies its subject key
  // identifier and fails if a loaded authority has none.
  X509V3_set_ctx(&ctx, ca.cert.get(), cert, nullptr, nullptr, 0);
  ok = ok &&
       X509_set_issuer_name(cert, X509_get_subject_name(ca.cert.get())) == 1 &&
       X509_set_pubkey(cert, userKey) == 1 && SetValidity(cert, from, to) &&
       AddConfExtension(cert, &ctx, NID_authority_key_identifier,
                        "keyid:always") &&
       AddConfExtension(cert, &ctx, NID_subject_key_identifier, "hash") &&
       AddConfExtension(cert, &ctx, NID_key_usage,
                        usage == Usage::kSigning
                            ? "critical,digitalSignature,nonRepudiation"
                            : "critical,keyEncipherment,dataEncipherment") &&
       AddPolicy(cert, options.policy, options.policyNotice);
  if (ok && !options.crlUrl.empty()) {
    ok = AddCrlDistributionPoint(cert, options.crlUrl);
  }
  // Called only with at least one URL, so the extension is never written empty.
  if (ok && (!options.aiaUrl.empty() || !options.ocspUrl.empty())) {
    ok = AddAuthorityInfoAccess(cert, options.aiaUrl, options.ocspUrl);
  }
  if (!ok || !SignCertificate(cert, ca.key.get())) {
    return Failed("user certificate (is the policy OID valid?)");
  }
  return owned;
}

}  // namespace qor::keygen
