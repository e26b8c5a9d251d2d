// Loading the user's certificate for a command: from files with a password,
// or through the selection dialog. Every pyx process starts empty, so each
// command that needs a certificate loads it itself.
#ifndef PYX_CERT_SOURCE_H_
#define PYX_CERT_SOURCE_H_

#include <string>

#include "cli/args.h"
#include "secrets/password.h"

namespace pyx {

inline constexpr OptionDef kCertSourceOptions[] = {
    {"cert", "FILE", "signing certificate (DER or PEM), e.g. signCert.der"},
    {"key", "FILE", "signing private key (DER or PEM), e.g. signPri.key"},
    {"km-cert", "FILE", "key-management certificate, if any"},
    {"km-key", "FILE", "key-management private key, if any"},
    kPasswordFileOption,
    kPasswordFdOption,
    {"select", "NAME|SERIAL|N",
     "the certificate of the store (see \"pyx list\") with this position, "
     "serial number or part of its subject"},
    {"dialog", "", "choose the certificate in the selection dialog instead"},
    {"policy-file", "FILE",
     "load this policy file first (policy.ini or policy_SUFFIX.ini)"},
    {"allow-expired", "", "let the Engine accept an expired certificate"},
};

// True when the options name a certificate with its key, or the dialog.
bool HasCertSource(const Args& args);

// Loads the certificate the options name; returns its identifier. Throws a
// Failure with the library's code when loading fails.
std::string LoadCertificate(const Args& args);

// The text the library takes for a certificate or key file: PEM as it is,
// DER as Base64.
std::string CertFileText(const std::string& bytes);

}  // namespace pyx

#endif  // PYX_CERT_SOURCE_H_
