#include "certificates/file_signature.h"

#include <errno.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <string.h>

#include <cctype>
#include <memory>

#include "base/unique_fd.h"
#include "cli/failure.h"
#include "system/system_files.h"

namespace pyx {
namespace {

using wendrel::base::UniqueFd;

struct Scheme {
  const char* digest;
  bool pss;
};

// The names the Engine takes: SHA256, SHA-256, SHA256withRSA, RSA-SHA256,
// SHA256withRSAEncryption; SHA256-PSS, SHA256withRSAPSS, RSA-PSS-SHA256;
// in any letter case.
bool ParseScheme(std::string_view text, Scheme& out) {
  std::string n;
  for (const char c : text) {
    if (c != '-' && c != '_' && c != '/' && c != ' ' && c != '\t') {
      n.push_back(
          static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
  }
  for (const char* digest : {"SHA1", "SHA224", "SHA256", "SHA384", "SHA512"}) {
    const std::string d = digest;
    for (const std::string& form :
         {d, d + "WITHRSA", d + "WITHRSAENCRYPTION", "RSA" + d}) {
      if (n == form) {
        out = {digest, false};
        return true;
      }
    }
    for (const std::string& form :
         {d + "PSS", d + "WITHRSAPSS", "RSAPSS" + d}) {
      if (n == form) {
        out = {digest, true};
        return true;
      }
    }
  }
  return false;
}

struct X509Free {
  void operator()(X509* p) const { X509_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};

std::unique_ptr<X509, X509Free> ParseCertificate(std::string_view bytes) {
  if (bytes.find("-----BEGIN") != std::string_view::npos) {
    BIO* bio = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
    X509* c = bio != nullptr ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)
                             : nullptr;
    BIO_free(bio);
    return std::unique_ptr<X509, X509Free>(c);
  }
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  return std::unique_ptr<X509, X509Free>(
      d2i_X509(nullptr, &p, static_cast<long>(bytes.size())));
}

}  // namespace

std::string CheckFileSignature(std::string_view certBytes,
                               std::string_view algorithm,
                               const std::string& path,
                               std::string_view signature) {
  Scheme scheme{};
  if (!ParseScheme(algorithm, scheme)) {
    UsageError("unknown digest algorithm \"" + std::string(algorithm) +
               "\"; see \"pyx --help\"");
  }
  const std::unique_ptr<X509, X509Free> cert = ParseCertificate(certBytes);
  ERR_clear_error();
  if (!cert) {
    throw Failure(kExitFailed, "the certificate cannot be read");
  }
  EVP_PKEY* key = X509_get0_pubkey(cert.get());
  if (key == nullptr || (scheme.pss && !EVP_PKEY_is_a(key, "RSA"))) {
    ERR_clear_error();
    return "the certificate's key cannot check this signature";
  }
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  EVP_PKEY_CTX* pctx = nullptr;
  if (!ctx ||
      EVP_DigestVerifyInit_ex(ctx.get(), &pctx, scheme.digest, nullptr, nullptr,
                              key, nullptr) != 1 ||
      (scheme.pss &&
       (EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) != 1 ||
        EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, RSA_PSS_SALTLEN_AUTO) != 1))) {
    ERR_clear_error();
    return std::string("the certificate's key cannot be used with ") +
           scheme.digest;
  }
  UniqueFd file(path == "-" ? -1 : OpenForReading(path));
  if (path != "-" && file.get() < 0) {
    LocalError("cannot read " + path + ": " + strerror(errno));
  }
  const int fd = path == "-" ? 0 : file.get();
  char buf[65536];
  while (true) {
    const long n = ReadSome(fd, buf, sizeof buf);
    if (n == 0) {
      break;
    }
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      LocalError("cannot read " + path + ": " + strerror(errno));
    }
    EVP_DigestVerifyUpdate(ctx.get(), buf, static_cast<std::size_t>(n));
  }
  const int ok = EVP_DigestVerifyFinal(
      ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
      signature.size());
  ERR_clear_error();
  return ok == 1 ? std::string()
                 : "the signature does not match the file and the certificate";
}

}  // namespace pyx
