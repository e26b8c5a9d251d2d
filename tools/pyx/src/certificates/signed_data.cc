#include "certificates/signed_data.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <filesystem>
#include <memory>

#include "certificates/x509_text.h"
#include "cli/failure.h"
#include "data/file_io.h"

namespace pyx {
namespace {

// Makes an OpenSSL free function part of the pointer type, so each unique_ptr below needs no
// stored deleter and cannot be paired with the wrong function at run time.
template <auto Free>
struct Deleter {
  template <typename T>
  void operator()(T* p) const {
    Free(p);
  }
};
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE_free>>;
using StoreCtxPtr =
    std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free_all>>;

// Drops the reference held on each certificate as well as the stack itself, so the stack must own
// its elements.
void FreeCerts(STACK_OF(X509) * s) { sk_X509_pop_free(s, X509_free); }
using CertsPtr = std::unique_ptr<STACK_OF(X509), Deleter<FreeCerts>>;

// Null for bytes that do not parse and also for other CMS types, such as enveloped data. d2i moves
// the pointer it is given, hence the separate `p`.
CmsPtr ParseCms(const std::string& der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size())));
  if (cms && OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) {
    cms.reset();
  }
  return cms;
}

std::string AttributeTime(const ASN1_TYPE* value) {
  if (value->type == V_ASN1_UTCTIME) {
    return TimeText(value->value.utctime);
  }
  if (value->type == V_ASN1_GENERALIZEDTIME) {
    return TimeText(value->value.generalizedtime);
  }
  return {};
}

std::string Der(X509* cert) {
  // With a null `out`, i2d_X509 allocates the buffer itself, and the caller must release it with
  // OPENSSL_free.
  unsigned char* out = nullptr;
  const int n = i2d_X509(cert, &out);
  std::string der = n > 0 ? std::string(reinterpret_cast<char*>(out),
                                        static_cast<std::size_t>(n))
                          : "";
  OPENSSL_free(out);
  return der;
}

X509Ptr CertFromDer(const std::string& der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

// Adds every certificate of a PEM or DER file to the store.
// The certificates of a file, read as every certificate file is (a regular
// file of at most 1 MiB; a local Failure otherwise).
int AddFile(X509_STORE* store, const std::string& path) {
  const std::string bytes = ReadMaterialFile(path);
  const auto memory = [&bytes] {
    return BioPtr(
        BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
  };
  int added = 0;
  BioPtr bio = memory();
  if (!bio) {
    return 0;
  }
  while (X509* c = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    added += X509_STORE_add_cert(store, c) == 1;
    X509_free(c);
  }
  ERR_clear_error();
  if (added == 0) {
    BioPtr der = memory();
    if (X509Ptr c{d2i_X509_bio(der.get(), nullptr)}) {
      added += X509_STORE_add_cert(store, c.get()) == 1;
    }
    ERR_clear_error();
  }
  return added;
}

}  // namespace

std::optional<SignedDataView> ReadSignedData(const std::string& der,
                                             const std::string& signerCertDer) {
  CmsPtr cms = ParseCms(der);
  if (!cms) {
    ERR_clear_error();
    return std::nullopt;
  }
  SignedDataView view;
  if (ASN1_OCTET_STRING** content = CMS_get0_content(cms.get());
      content != nullptr && *content != nullptr) {
    view.content = std::string(
        reinterpret_cast<const char*>(ASN1_STRING_get0_data(*content)),
        static_cast<std::size_t>(ASN1_STRING_length(*content)));
  }
  CertsPtr certs(CMS_get1_certs(cms.get()));
  if (!certs) {
    certs.reset(sk_X509_new_null());
  }
  if (X509Ptr extra = CertFromDer(signerCertDer); extra && certs) {
    sk_X509_push(certs.get(), extra.release());
  }
  STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms.get());
  for (int i = 0; i < sk_CMS_SignerInfo_num(infos); ++i) {
    CMS_SignerInfo* si = sk_CMS_SignerInfo_value(infos, i);
    SignerInfo signer;
    X509_NAME* issuer = nullptr;
    ASN1_INTEGER* serial = nullptr;
    if (CMS_SignerInfo_get0_signer_id(si, nullptr, &issuer, &serial) == 1 &&
        serial != nullptr) {
      signer.serial = SerialText(serial);
    }
    for (int k = 0; certs && k < sk_X509_num(certs.get()); ++k) {
      X509* c = sk_X509_value(certs.get(), k);
      if (CMS_SignerInfo_cert_cmp(si, c) == 0) {
        signer.subject = NameText(X509_get_subject_name(c));
        signer.serial = SerialText(X509_get0_serialNumber(c));
        signer.certDer = Der(c);
        break;
      }
    }
    const int at = CMS_signed_get_attr_by_NID(si, NID_pkcs9_signingTime, -1);
    if (at >= 0) {
      X509_ATTRIBUTE* attr = CMS_signed_get_attr(si, at);
      if (const ASN1_TYPE* v = X509_ATTRIBUTE_get0_type(attr, 0)) {
        signer.signingTime = AttributeTime(v);
      }
    }
    view.signers.push_back(std::move(signer));
  }
  ERR_clear_error();
  return view;
}

// Keeps the order of the data. An empty result means either no certificates or no signed data.
std::vector<std::string> CarriedCertificates(const std::string& der) {
  std::vector<std::string> out;
  CmsPtr cms = ParseCms(der);
  if (!cms) {
    ERR_clear_error();
    return out;
  }
  CertsPtr certs(CMS_get1_certs(cms.get()));
  for (int k = 0; certs && k < sk_X509_num(certs.get()); ++k) {
    out.push_back(Der(sk_X509_value(certs.get(), k)));
  }
  return out;
}

std::string CheckChain(const std::string& certDer,
                       const std::vector<std::string>& intermediates,
                       const std::string& caPath) {
  StorePtr store(X509_STORE_new());
  // UTF-8 names on every system (Windows opens the wide ones).
  namespace fs = std::filesystem;
  const fs::path where(std::u8string(caPath.begin(), caPath.end()));
  std::error_code ec;
  const fs::file_status st = fs::status(where, ec);
  if (ec || !fs::exists(st)) {
    return "cannot read " + caPath;
  }
  int roots = 0;
  if (fs::is_directory(st)) {
    for (fs::directory_iterator it(where, ec), end; !ec && it != end;
         it.increment(ec)) {
      const std::u8string name = it->path().filename().u8string();
      if (!name.empty() && name[0] != u8'.') {
        try {
          roots +=
              AddFile(store.get(),
                      caPath + "/" + std::string(name.begin(), name.end()));
        } catch (const Failure&) {
          // A folder, a FIFO or a large file among the roots: not a root.
        }
      }
    }
  } else {
    roots = AddFile(store.get(), caPath);
  }
  if (roots == 0) {
    return "no certificate in " + caPath;
  }
  X509Ptr cert = CertFromDer(certDer);
  if (!cert) {
    return "the signer's certificate is not carried in the signed data; "
           "name it with --cert";
  }
  CertsPtr chain(sk_X509_new_null());
  for (const std::string& d : intermediates) {
    if (X509Ptr c = CertFromDer(d)) {
      sk_X509_push(chain.get(), c.release());
    }
  }
  StoreCtxPtr ctx(X509_STORE_CTX_new());
  if (!ctx || X509_STORE_CTX_init(ctx.get(), store.get(), cert.get(),
                                  chain.get()) != 1) {
    return "cannot check the chain";
  }
  if (X509_verify_cert(ctx.get()) == 1) {
    return {};
  }
  return X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get()));
}

std::string CheckDetached(const std::string& der,
                          const std::string& contentPath,
                          const std::string& signerCertDer) {
  CmsPtr cms = ParseCms(der);
  if (!cms) {
    ERR_clear_error();
    return "the data is not PKCS #7 signed data";
  }
  if (ASN1_OCTET_STRING** content = CMS_get0_content(cms.get());
      content != nullptr && *content != nullptr) {
    return "the signed data carries its content: check it without "
           "--detached";
  }
  CertsPtr extra(sk_X509_new_null());
  if (X509Ptr c = CertFromDer(signerCertDer); c && extra) {
    sk_X509_push(extra.get(), c.release());
  }
  BioPtr data(contentPath == "-" ? BIO_new_fd(0, BIO_NOCLOSE)
                                 : BIO_new_file(contentPath.c_str(), "rb"));
  if (!data) {
    ERR_clear_error();
    return "cannot read " + contentPath;
  }
  const int ok = CMS_verify(cms.get(), extra.get(), nullptr, data.get(),
                            nullptr, CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY);
  if (ok == 1) {
    ERR_clear_error();
    return {};
  }
  const unsigned long e = ERR_peek_last_error();
  std::string reason = ERR_GET_REASON(e) == CMS_R_SIGNER_CERTIFICATE_NOT_FOUND
                           ? "the signer's certificate is not carried in the "
                             "signed data: name it with --cert"
                           : "the signature does not match the content";
  ERR_clear_error();
  return reason;
}

std::string CertificateDer(const std::string& fileBytes) {
  if (fileBytes.find("-----BEGIN") == std::string::npos) {
    return CertFromDer(fileBytes) ? fileBytes : std::string();
  }
  BioPtr bio(
      BIO_new_mem_buf(fileBytes.data(), static_cast<int>(fileBytes.size())));
  X509Ptr c(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)
                : nullptr);
  ERR_clear_error();
  return c ? Der(c.get()) : std::string();
}

}  // namespace pyx
