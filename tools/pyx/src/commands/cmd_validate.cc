// pyx validate: the Engine's validation of a certificate, loaded with its key
// or given alone.
#include <stdlib.h>

#include <optional>

#include "certificates/cert_source.h"
#include "cli/failure.h"
#include "commands/command.h"
#include "data/file_io.h"
#include "library/engine_validation.h"
#include "library/library.h"
#include "system/system_files.h"
#include "system/temp_dir.h"

namespace pyx {
namespace {

constexpr OptionDef kValidateOptions[] = {
    {"refresh", "",
     "ignore the revocation cache: download every list and issuer afresh "
     "(the cache is left as it is)"},
};

void RunValidate(const Args& args, Output& out) {
  const bool certAlone = !HasCertSource(args);
  if (certAlone && !args.Has("cert")) {
    UsageError(
        "name the certificate with --cert (alone or with --key), --select or "
        "--dialog");
  }
  // With --cert alone the file is read first, as every input is ("-":
  // standard input), bounded as every certificate file.
  std::string certText;
  if (certAlone) {
    const std::string path = *args.Get("cert");
    certText =
        CertFileText(path == "-" ? ReadFd(0, "standard input", kMaxMaterialFile)
                                 : ReadMaterialFile(path));
  }
  // The Engine reads its cache folder at every call: an empty private one
  // makes it fetch everything and keeps the user's cache untouched.
  std::optional<TempDir> freshCache;
  if (args.Has("refresh")) {
    freshCache.emplace("pyx-crl");
    SetEnvironment("QOR_CRL_CACHE_DIR", freshCache->path());
  }
  if (certAlone) {
    // The library validates only a certificate loaded with its key; the
    // Engine it loaded validates the certificate itself.
    ValidateCertificateText(certText);
  } else {
    LoadCertificate(args);
    const int32_t rc = ValidateCertificate();
    if (rc != 0) {
      ThrowCode("the certificate is not valid", rc);
    }
  }
  out.Bool("valid", true);
}

}  // namespace

const Command kValidateCommand{
    "validate",
    "validate the certificate (chain and revocation)",
    "pyx validate (--cert FILE | CERTIFICATE-OPTIONS) [--refresh]",
    "Has the Engine validate the certificate: its issuer, validity period\n"
    "and revocation list. With --cert alone no key or password is needed\n"
    "(for checking a signer's certificate); with a key, --select or --dialog\n"
    "the certificate is loaded first. Exits 0 when it is valid, else 1 with\n"
    "the library's code for the cause and the Engine's reason. The Engine\n"
    "trusts the roots in QOR_TRUST_DIR and keeps downloaded lists in\n"
    "QOR_CRL_CACHE_DIR; --refresh ignores that cache for this run.",
    {kCertSourceOptions, kValidateOptions},
    RunValidate};

}  // namespace pyx
