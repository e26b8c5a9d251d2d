// Owning holders for OpenSSL objects: one deleter template, specialised per
// type, and the UniquePtr alias over it.
#ifndef QOR_ENGINE_OSSL_PTR_H_
#define QOR_ENGINE_OSSL_PTR_H_

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/cms.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace qor {

template <class T>
struct OsslDeleter;

template <class T>
using UniquePtr = std::unique_ptr<T, OsslDeleter<T>>;

#define QOR_OSSL_DELETER(Type, Free)                  \
  template <>                                         \
  struct OsslDeleter<Type> {                          \
    void operator()(Type* p) const noexcept { Free; } \
  }

QOR_OSSL_DELETER(X509, X509_free(p));
QOR_OSSL_DELETER(X509_NAME, X509_NAME_free(p));
QOR_OSSL_DELETER(X509_SIG, X509_SIG_free(p));
QOR_OSSL_DELETER(X509_ALGOR, X509_ALGOR_free(p));
QOR_OSSL_DELETER(X509_ATTRIBUTE, X509_ATTRIBUTE_free(p));
QOR_OSSL_DELETER(X509_EXTENSION, X509_EXTENSION_free(p));
QOR_OSSL_DELETER(X509_REQ, X509_REQ_free(p));
QOR_OSSL_DELETER(PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free(p));
QOR_OSSL_DELETER(PBEPARAM, PBEPARAM_free(p));
QOR_OSSL_DELETER(PBE2PARAM, PBE2PARAM_free(p));
QOR_OSSL_DELETER(PBKDF2PARAM, PBKDF2PARAM_free(p));
QOR_OSSL_DELETER(EVP_PKEY, EVP_PKEY_free(p));
QOR_OSSL_DELETER(EVP_PKEY_CTX, EVP_PKEY_CTX_free(p));
QOR_OSSL_DELETER(EVP_MD, EVP_MD_free(p));
QOR_OSSL_DELETER(EVP_MD_CTX, EVP_MD_CTX_free(p));
QOR_OSSL_DELETER(EVP_CIPHER, EVP_CIPHER_free(p));
QOR_OSSL_DELETER(EVP_CIPHER_CTX, EVP_CIPHER_CTX_free(p));
QOR_OSSL_DELETER(EVP_KDF, EVP_KDF_free(p));
QOR_OSSL_DELETER(EVP_KDF_CTX, EVP_KDF_CTX_free(p));
QOR_OSSL_DELETER(BIO, BIO_free_all(p));
QOR_OSSL_DELETER(BIGNUM, BN_free(p));
QOR_OSSL_DELETER(ASN1_OBJECT, ASN1_OBJECT_free(p));
QOR_OSSL_DELETER(ASN1_TYPE, ASN1_TYPE_free(p));
// ASN1_OCTET_STRING, ASN1_BIT_STRING, ASN1_INTEGER and ASN1_TIME are the
// same type as ASN1_STRING, so this one deleter serves them all.
QOR_OSSL_DELETER(ASN1_STRING, ASN1_STRING_free(p));
QOR_OSSL_DELETER(CMS_ContentInfo, CMS_ContentInfo_free(p));
QOR_OSSL_DELETER(CERTIFICATEPOLICIES, CERTIFICATEPOLICIES_free(p));
QOR_OSSL_DELETER(CRL_DIST_POINTS, CRL_DIST_POINTS_free(p));
QOR_OSSL_DELETER(AUTHORITY_INFO_ACCESS, AUTHORITY_INFO_ACCESS_free(p));
QOR_OSSL_DELETER(GENERAL_NAME, GENERAL_NAME_free(p));
QOR_OSSL_DELETER(OSSL_PROVIDER, OSSL_PROVIDER_unload(p));
QOR_OSSL_DELETER(OSSL_LIB_CTX, OSSL_LIB_CTX_free(p));
QOR_OSSL_DELETER(STACK_OF(X509), sk_X509_pop_free(p, X509_free));

#undef QOR_OSSL_DELETER

}  // namespace qor

#endif  // QOR_ENGINE_OSSL_PTR_H_
