#include "certificates/certificate.h"

#include "certificates/armour.h"
#include "core/core.h"

namespace qor {

UniquePtr<X509> ParseCertificateDer(ByteView der) {
  if (der.empty()) {
    return nullptr;
  }
  // d2i into an object made in our context, so that its public key and
  // signature checks use the Engine's providers (the legacy one joins the
  // context when a check needs it). On failure d2i may free and null the
  // object itself.
  X509* cert = X509_new_ex(DefaultProvidersContext(), nullptr);
  if (cert == nullptr) {
    return nullptr;
  }
  const unsigned char* p = der.data;
  if (d2i_X509(&cert, &p, static_cast<long>(der.size)) == nullptr) {
    X509_free(cert);
    return nullptr;
  }
  UniquePtr<X509> owned(cert);
  if (p != der.data + der.size) {
    return nullptr;
  }
  return owned;
}

UniquePtr<X509> ParseCertificateText(std::string_view text) {
  Bytes der;
  if (!DecodeArmoured(text, der)) {
    return nullptr;
  }
  return ParseCertificateDer(der);
}

bool IsExpired(const X509* cert) {
  return X509_cmp_current_time(X509_get0_notAfter(cert)) < 0;
}

Bytes CertificateDer(const X509* cert) {
  const int n = i2d_X509(cert, nullptr);
  if (n <= 0) {
    return {};
  }
  Bytes der(static_cast<std::size_t>(n));
  unsigned char* p = der.data();
  i2d_X509(cert, &p);
  return der;
}

}  // namespace qor
