#include "network/http_trust.h"

#include <openssl/pem.h>

#include <cstdlib>

#include "core/ossl_ptr.h"
#include "validation/validate_files.h"

namespace qor::pkix {
namespace {

// The certificates as one PEM text; empty when there are none.
std::string PemText(STACK_OF(X509) * certs) {
  UniquePtr<BIO> bio(BIO_new(BIO_s_mem()));
  for (int i = 0; bio && i < sk_X509_num(certs); ++i) {
    if (PEM_write_bio_X509(bio.get(), sk_X509_value(certs, i)) != 1) {
      return {};
    }
  }
  char* data = nullptr;
  const long size = bio ? BIO_get_mem_data(bio.get(), &data) : 0;
  return size > 0 ? std::string(data, static_cast<std::size_t>(size))
                  : std::string();
}

}  // namespace

bool ApplyHttpsTrust(CURL* curl, std::string* error) {
  const char* folder = std::getenv("QOR_HTTPS_TRUST_DIR");
  if (folder == nullptr || *folder == '\0') {
    return true;
  }
  UniquePtr<STACK_OF(X509)> certs = LoadCertificateFolder(WithSlash(folder));
  std::string pem = certs ? PemText(certs.get()) : std::string();
  if (pem.empty()) {
    *error = "the https trust folder \"" + std::string(folder) +
             "\" holds no certificate";
    return false;
  }
  curl_blob blob{pem.data(), pem.size(), CURL_BLOB_COPY};
  // The blob replaces the built-in bundle; the built-in folder has to be
  // switched off on its own, or its authorities would still count.
  if (curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob) != CURLE_OK ||
      curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr) != CURLE_OK) {
    *error = "the https trust folder cannot be used";
    return false;
  }
  return true;
}

}  // namespace qor::pkix
