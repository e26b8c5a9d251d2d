// pyx load, pyx info: load a certificate and show what the library knows.
#include <cctype>
#include <string>

#include "certificates/cert_file_info.h"
#include "certificates/cert_source.h"
#include "cli/failure.h"
#include "commands/command.h"
#include "data/file_io.h"
#include "library/library.h"

namespace pyx {
namespace {

// The information fields in the library's order. The identity-check random
// value is left out of the listing: it is kept with the key for identity
// checks and is shown only when asked for by name.
constexpr std::string_view kInfoFields[] = {
    "policy",
    "policyToName",
    "userDN",
    "username",
    "issuer",
    "issuerDN",
    "serial",
    "validateFrom",
    "validateTo",
    "detailValidateTo",
    "usage",
    "keySize",
    "signatureAlgorithmID",
    "userPublicKeyAlgorithmID",
    "authorityKeyID",
    "userKeyID",
    "distributionPoints",
    "publicKey",
    "signature",
    "certPEM",
    "encryptCertPEM",
};

// Reads one field of the certificate that is loaded at the time of the call, so LoadCertificate
// must have run first. The name is copied into a string because a string_view need not end in a
// NUL, which the library's C string argument needs.
std::string Info(std::string_view name) {
  const std::string n(name);
  LibText v(GetCertInfomation(n.c_str()));
  return Str(v);
}

void RunLoad(const Args& args, Output& out) {
  if (!HasCertSource(args)) {
    UsageError(
        "name the certificate with --cert and --key, --select or --dialog");
  }
  const std::string id = LoadCertificate(args);
  out.Field("certID", id);
  out.Field("subject", Info("userDN"));
  out.Field("issuer", Info("issuerDN"));
  out.Field("serial", Info("serial"));
  out.Field("validFrom", Info("validateFrom"));
  out.Field("validTo", Info("validateTo"));
  out.Field("policy", Info("policy"));
  out.Field("policyName", Info("policyToName"));
}

constexpr OptionDef kInfoOptions[] = {
    {"field", "NAME", "print only this field (e.g. userDN, serial, certPEM)"},
};

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// With --cert alone: the fields pyx reads from the file, no key needed.
void InfoFromFile(const Args& args, Output& out) {
  const std::string path = *args.Get("cert");
  const auto fields = CertificateFileFields(ReadFile(path));
  if (!fields) {
    UsageError("--cert " + path + " holds no certificate (DER or PEM)");
  }
  if (const std::optional<std::string> field = args.Get("field")) {
    for (const auto& [name, value] : *fields) {
      if (SameName(name, *field)) {
        out.Primary(*field, value);
        return;
      }
    }
    throw Failure(kExitFailed,
                  "no field \"" + *field +
                      "\" in the certificate file (the Engine gives more "
                      "fields of a certificate loaded with its key)");
  }
  for (const auto& [name, value] : *fields) {
    out.Field(name, value);
  }
}

void RunInfo(const Args& args, Output& out) {
  if (!HasCertSource(args)) {
    if (args.Has("cert")) {
      InfoFromFile(args, out);
      return;
    }
    UsageError(
        "name the certificate with --cert (alone or with --key), --select "
        "or --dialog");
  }
  const std::string id = LoadCertificate(args);
  if (const std::optional<std::string> field = args.Get("field")) {
    LibText v(GetCertInfomation(field->c_str()));
    if (!v) {
      ThrowLastError("no field \"" + *field + "\"");
    }
    out.Primary(*field, Str(v));
    return;
  }
  out.Field("certID", id);
  for (std::string_view name : kInfoFields) {
    const std::string v = Info(name);
    if (!v.empty()) {
      out.Field(std::string(name), v);
    }
  }
}

}  // namespace

const Command kLoadCommand{
    "load",
    "load a certificate and show its identifier and summary",
    "pyx load (--cert FILE --key FILE [--km-cert FILE --km-key FILE] "
    "[--password-file FILE | --password-fd N] | --dialog)",
    "Loads the signing certificate and key into the Engine and shows the\n"
    "identifier, subject, issuer, serial number, validity and policy. The\n"
    "password is read from the terminal without echo unless a file or\n"
    "descriptor is named. Each pyx run starts afresh, so the other commands\n"
    "take the same certificate options.",
    {kCertSourceOptions},
    RunLoad};

const Command kInfoCommand{
    "info",
    "load a certificate and show all its information fields",
    "pyx info (--cert FILE | CERTIFICATE-OPTIONS) [--field NAME]",
    "Loads the certificate like \"pyx load\" and prints every information\n"
    "field the Engine gave for it, or only the field named with --field.\n"
    "With --cert alone no key or password is needed: pyx reads the fields\n"
    "of the file itself (policy, userDN, username, issuerDN, serial,\n"
    "validateFrom, validateTo, keySize, signatureAlgorithmID,\n"
    "userPublicKeyAlgorithmID, certPEM).",
    {kCertSourceOptions, kInfoOptions},
    RunInfo};

}  // namespace pyx
