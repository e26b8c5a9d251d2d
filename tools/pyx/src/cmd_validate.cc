// pyx validate: the Engine's validation of the loaded certificate.
#include "cert_source.h"
#include "command.h"
#include "failure.h"
#include "library.h"

namespace pyx {
namespace {

void RunValidate(const Args& args, Output& out) {
  if (!HasCertSource(args)) {
    UsageError("name the certificate with --cert and --key, or use --dialog");
  }
  // ValidateCertificate takes no argument and works on the certificate loaded here, so the order
  // of these two calls matters.
  LoadCertificate(args);
  const int32_t rc = ValidateCertificate();
  // The library's code is kept in the error, since it tells the cause; only zero goes on to print
  // the valid field.
  if (rc != 0) {
    ThrowCode("the certificate is not valid", rc);
  }
  out.Bool("valid", true);
}

}  // namespace

const Command kValidateCommand{
    "validate",
    "validate the certificate (chain and revocation)",
    "pyx validate CERTIFICATE-OPTIONS",
    "Loads the certificate and has the Engine validate it: its issuer,\n"
    "validity period and revocation list. Exits 0 when it is valid, else 1\n"
    "with the library's code for the cause.",
    {kCertSourceOptions},
    RunValidate};

}  // namespace pyx
