// The composite requests of the certificate exports.
#ifndef WENDREL_CERT_REQUESTS_H_
#define WENDREL_CERT_REQUESTS_H_

#include <cstdint>
#include <string>

#include "common/result.h"

namespace wendrel {

// The certificate-information answer of a loaded identifier (with its
// identity-check value).
ResultPtr RequestSignCertInfo(const std::string& certID);
// 1 when the Engine still holds the certificate manager's identifier (any
// non-empty "isLoadedCert" counts), else 0.
int CheckLoadedCert();
// The certificate manager's identifier when a certificate is loaded and the
// Engine still holds it; empty otherwise (the exports then report 1070).
// Only called while the certificate manager exists.
std::string UsableCertID();
// The checks of the exports that work with the loaded certificate, in their
// order: 1003 without a certificate manager, 1070 without a usable
// identifier (then *certID stays empty), else 0 with *certID set.
int32_t CheckLoadedCertificate(std::string* certID);

}  // namespace wendrel

#endif  // WENDREL_CERT_REQUESTS_H_
