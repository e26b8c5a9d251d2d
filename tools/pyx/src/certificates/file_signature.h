// A file signature checked with a certificate alone, for those who receive
// a signed file and hold no key: the Engine checks only against a loaded
// certificate, which takes the key and its password. The signature is the
// Engine's: RSA (PKCS #1 v1.5 or PSS) over the file's bytes with the named
// digest, the form "openssl dgst -verify" checks too.
#ifndef PYX_FILE_SIGNATURE_H_
#define PYX_FILE_SIGNATURE_H_

#include <string>
#include <string_view>

namespace pyx {

// Empty when `signature` (raw bytes) is a valid signature of the file at
// `path` ("-": standard input) by the certificate (`certBytes`, DER or PEM);
// otherwise the reason. A usage Failure for an algorithm name the Engine does
// not take; a local Failure when the file cannot be read.
std::string CheckFileSignature(std::string_view certBytes,
                               std::string_view algorithm,
                               const std::string& path,
                               std::string_view signature);

}  // namespace pyx

#endif  // PYX_FILE_SIGNATURE_H_
