// pyx validate: the Engine's validation of the loaded certificate.
#include <stdlib.h>

#include <optional>

#include "cert_source.h"
#include "command.h"
#include "failure.h"
#include "library.h"
#include "system_files.h"
#include "temp_dir.h"

namespace pyx {
namespace {

constexpr OptionDef kValidateOptions[] = {
    {"refresh", "",
     "ignore the revocation cache: download every list and issuer afresh "
     "(the cache is left as it is)"},
};

void RunValidate(const Args& args, Output& out) {
  if (!HasCertSource(args)) {
    UsageError(args.Has("cert")
                   ? "validate needs the key beside --cert (or --select or "
                     "--dialog): the Engine validates only a certificate "
                     "loaded with its key"
                   : "name the certificate with --cert and --key, --select "
                     "or --dialog");
  }
  // The Engine reads its cache folder at every call: an empty private one
  // makes it fetch everything and keeps the user's cache untouched.
  std::optional<TempDir> freshCache;
  if (args.Has("refresh")) {
    freshCache.emplace("pyx-crl");
    SetEnvironment("QOR_CRL_CACHE_DIR", freshCache->path());
  }
  LoadCertificate(args);
  const int32_t rc = ValidateCertificate();
  if (rc != 0) {
    ThrowCode("the certificate is not valid", rc);
  }
  out.Bool("valid", true);
}

}  // namespace

const Command kValidateCommand{
    "validate",
    "validate the certificate (chain and revocation)",
    "pyx validate CERTIFICATE-OPTIONS [--refresh]",
    "Loads the certificate and has the Engine validate it: its issuer,\n"
    "validity period and revocation list. Exits 0 when it is valid, else 1\n"
    "with the library's code for the cause and the Engine's reason. The\n"
    "Engine trusts the roots in QOR_TRUST_DIR and keeps downloaded lists in\n"
    "QOR_CRL_CACHE_DIR; --refresh ignores that cache for this run.",
    {kCertSourceOptions, kValidateOptions},
    RunValidate};

}  // namespace pyx
