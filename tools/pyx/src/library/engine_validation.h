// Validation of a certificate without its key: the library validates only a
// certificate loaded with its key, so pyx asks the Engine the library loaded
// (ordinal 83) and reports the outcome with the library's codes.
#ifndef PYX_ENGINE_VALIDATION_H_
#define PYX_ENGINE_VALIDATION_H_

#include <cstdint>
#include <optional>
#include <string>

namespace pyx {

// The library's code for the Engine's validation number: the code the
// library's ValidateCertificate gives for it (1402 to 1408), else 1401.
int32_t ValidationFailureCode(std::optional<uint32_t> engineNumber);

// Returns when the Engine finds the certificate (Base64 DER or PEM) valid.
// Otherwise throws a Failure: exit 1 with the library's code and the
// Engine's reason when it is not valid, exit 2 when the Engine lacks the
// entry.
void ValidateCertificateText(const std::string& certText);

}  // namespace pyx

#endif  // PYX_ENGINE_VALIDATION_H_
