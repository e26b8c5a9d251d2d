// The information fields of a certificate file read by pyx itself, for
// "pyx info --cert FILE" without a key: the Engine describes only a
// certificate loaded with its key. Names and forms are the Engine's.
#ifndef PYX_CERT_FILE_INFO_H_
#define PYX_CERT_FILE_INFO_H_

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pyx {

// (name, value) in the order "pyx info" lists them; fields without a value
// are left out. Nothing when the bytes hold no certificate (DER or PEM).
std::optional<std::vector<std::pair<std::string, std::string>>>
CertificateFileFields(const std::string& fileBytes);

}  // namespace pyx

#endif  // PYX_CERT_FILE_INFO_H_
