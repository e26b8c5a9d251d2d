// Owning holders for the OpenSSL objects and file descriptors of the server.
#ifndef TSA_SERVER_HANDLES_H_
#define TSA_SERVER_HANDLES_H_

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/ts.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <memory>
#include <utility>

namespace tsa {

template <typename T>
struct Release;

template <typename T>
struct Deleter {
  void operator()(T* p) const noexcept { Release<T>::Free(p); }
};

template <typename T>
using UniquePtr = std::unique_ptr<T, Deleter<T>>;

#define TSA_RELEASE(Type, fn)                     \
  template <>                                     \
  struct Release<Type> {                          \
    static void Free(Type* p) noexcept { fn(p); } \
  }

inline void FreeX509Stack(STACK_OF(X509) * s) {
  sk_X509_pop_free(s, X509_free);
}

TSA_RELEASE(X509, X509_free);
TSA_RELEASE(stack_st_X509, FreeX509Stack);
TSA_RELEASE(EVP_PKEY, EVP_PKEY_free);
TSA_RELEASE(BIO, BIO_free_all);
TSA_RELEASE(BIGNUM, BN_free);
TSA_RELEASE(ASN1_INTEGER, ASN1_INTEGER_free);
TSA_RELEASE(ASN1_OBJECT, ASN1_OBJECT_free);
TSA_RELEASE(X509_EXTENSION, X509_EXTENSION_free);
TSA_RELEASE(TS_REQ, TS_REQ_free);
TSA_RELEASE(TS_RESP, TS_RESP_free);
TSA_RELEASE(TS_RESP_CTX, TS_RESP_CTX_free);

#undef TSA_RELEASE

// A file descriptor, closed when the holder goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void Reset() {
    if (fd_ >= 0) {
      close(fd_);
      fd_ = -1;
    }
  }

 private:
  int fd_ = -1;
};

}  // namespace tsa

#endif  // TSA_SERVER_HANDLES_H_
