// pyx load, pyx info: load a certificate and show what the library knows.
#include <string>

#include "cert_source.h"
#include "command.h"
#include "failure.h"
#include "library.h"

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
    UsageError("name the certificate with --cert and --key, --select or --dialog");
  }
  // The identifier comes from loading itself; the other fields are then asked from the library one
  // at a time through Info.
  const std::string id = LoadCertificate(args);
  out.Field("certID", id);
  out.Field("subject", Info("userDN"));
  out.Field("issuer", Info("issuerDN"));
  out.Field("serial", Info("serial"));
  // Some names shown here differ from the library's: validateFrom is printed as validFrom,
  // validateTo as validTo and policyToName as policyName. RunInfo prints the library's own names,
  // so the two commands' outputs do not share all keys.
  out.Field("validFrom", Info("validateFrom"));
  out.Field("validTo", Info("validateTo"));
  out.Field("policy", Info("policy"));
  out.Field("policyName", Info("policyToName"));
}

constexpr OptionDef kInfoOptions[] = {
    {"field", "NAME", "print only this field (e.g. userDN, serial, certPEM)"},
};

// Loads the certificate, then prints either the single field asked for or the identifier followed
// by the fields of kInfoFields in their order.
void RunInfo(const Args& args, Output& out) {
  if (!HasCertSource(args)) {
    UsageError("name the certificate with --cert and --key, --select or --dialog");
  }
  const std::string id = LoadCertificate(args);
  if (const std::optional<std::string> field = args.Get("field")) {
    // The name goes to the library as typed and is not compared with kInfoFields, so a field
    // absent from that list can still be asked for.
    LibText v(GetCertInfomation(field->c_str()));
    // A field named by the user that yields nothing is an error, whereas the full listing passes
    // over it.
    if (!v) {
      ThrowLastError("no field \"" + *field + "\"");
    }
    // A single field is given as the primary result, without the certID that starts the full
    // listing.
    out.Primary(*field, Str(v));
    return;
  }
  out.Field("certID", id);
  for (std::string_view name : kInfoFields) {
    const std::string v = Info(name);
    // Not every certificate fills every field; empty ones are dropped instead of being printed
    // without a value.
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
    "pyx info CERTIFICATE-OPTIONS [--field NAME]",
    "Loads the certificate like \"pyx load\" and prints every information\n"
    "field the Engine gave for it, or only the field named with --field.",
    {kCertSourceOptions, kInfoOptions},
    RunInfo};

}  // namespace pyx
