// Owning holders for the OpenSSL and libcurl objects used by certificate
// validation, the time-stamp client and the HTTP client.
#ifndef QOR_ENGINE_VALIDATE_HANDLES_H_
#define QOR_ENGINE_VALIDATE_HANDLES_H_

#include <curl/curl.h>
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

namespace qor::pkix {

// Specialised once per C type with the function that releases it.
template <typename T>
struct Release;

template <typename T>
struct Deleter {
  void operator()(T* p) const noexcept { Release<T>::Free(p); }
};

template <typename T>
using UniquePtr = std::unique_ptr<T, Deleter<T>>;

#define QOR_PKIX_RELEASE(Type, fn)                \
  template <>                                     \
  struct Release<Type> {                          \
    static void Free(Type* p) noexcept { fn(p); } \
  }

inline void FreeX509Stack(STACK_OF(X509) * s) {
  sk_X509_pop_free(s, X509_free);
}
inline void FreeCrlStack(STACK_OF(X509_CRL) * s) {
  sk_X509_CRL_pop_free(s, X509_CRL_free);
}
inline void FreeDistPoints(CRL_DIST_POINTS* d) { CRL_DIST_POINTS_free(d); }
inline void FreeAccessInfo(AUTHORITY_INFO_ACCESS* a) {
  AUTHORITY_INFO_ACCESS_free(a);
}

QOR_PKIX_RELEASE(X509, X509_free);
QOR_PKIX_RELEASE(X509_CRL, X509_CRL_free);
QOR_PKIX_RELEASE(X509_STORE, X509_STORE_free);
QOR_PKIX_RELEASE(X509_STORE_CTX, X509_STORE_CTX_free);
QOR_PKIX_RELEASE(stack_st_X509, FreeX509Stack);
QOR_PKIX_RELEASE(stack_st_X509_CRL, FreeCrlStack);
QOR_PKIX_RELEASE(stack_st_DIST_POINT, FreeDistPoints);
QOR_PKIX_RELEASE(stack_st_ACCESS_DESCRIPTION, FreeAccessInfo);
QOR_PKIX_RELEASE(EVP_PKEY, EVP_PKEY_free);
QOR_PKIX_RELEASE(BIO, BIO_free_all);
QOR_PKIX_RELEASE(BIGNUM, BN_free);
QOR_PKIX_RELEASE(ASN1_INTEGER, ASN1_INTEGER_free);
QOR_PKIX_RELEASE(ASN1_OBJECT, ASN1_OBJECT_free);
QOR_PKIX_RELEASE(X509_ALGOR, X509_ALGOR_free);
QOR_PKIX_RELEASE(PKCS7, PKCS7_free);
QOR_PKIX_RELEASE(TS_REQ, TS_REQ_free);
QOR_PKIX_RELEASE(TS_RESP, TS_RESP_free);
QOR_PKIX_RELEASE(TS_MSG_IMPRINT, TS_MSG_IMPRINT_free);
QOR_PKIX_RELEASE(TS_VERIFY_CTX, TS_VERIFY_CTX_free);
QOR_PKIX_RELEASE(CURL, curl_easy_cleanup);
QOR_PKIX_RELEASE(CURLU, curl_url_cleanup);
QOR_PKIX_RELEASE(curl_slist, curl_slist_free_all);

#undef QOR_PKIX_RELEASE

// Texts that libcurl allocates (URL parts) go back through curl_free.
struct CurlFree {
  void operator()(char* p) const noexcept { curl_free(p); }
};
using CurlText = std::unique_ptr<char, CurlFree>;

}  // namespace qor::pkix

#endif  // QOR_ENGINE_VALIDATE_HANDLES_H_
