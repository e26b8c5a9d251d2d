// pyx sign-file, pyx verify-file: signatures of files, read by the Engine.
#include <string>

#include "cert_source.h"
#include "command.h"
#include "failure.h"
#include "library.h"
#include "progress.h"

namespace pyx {
namespace {

constexpr OptionDef kSignFileOptions[] = {
    {"algorithm", "NAME", "digest algorithm (default SHA256)"},
    {"in", "FILE", "the file to sign"},
    {"out", "FILE",
     "have the Engine write the signature to FILE (else it is printed)"},
};

constexpr OptionDef kVerifyFileOptions[] = {
    {"algorithm", "NAME", "digest algorithm (default SHA256)"},
    {"in", "FILE", "the signed file"},
    {"signature", "FILE", "the signature file"},
};

// Signs through the certificate loaded in the Engine, in one of two modes: with --out the Engine
// writes the file itself, without it the signature comes back as text.
void RunSignFile(const Args& args, Output& out) {
  if (!HasCertSource(args)) {
    UsageError("name the certificate with --cert and --key, or use --dialog");
  }
  const std::string algorithm = args.Get("algorithm").value_or("SHA256");
  const std::string source = args.Require("in");
  const std::optional<std::string> target = args.Get("out");
  // Loaded after the options are read, so a missing --in fails before any certificate is loaded.
  // The signing call names no certificate and depends on this step.
  LoadCertificate(args);
  LibText result;
  {
    // The block ends the ticker's life right after the call, so its thread is joined and its line
    // finished before an error or a result is written.
    ElapsedTicker ticker("signing " + source);
    // With --out s.sig the arguments are "FALSE" and the path s.sig; without --out they are "TRUE"
    // and a null path.
    result.reset(GenerateDigitalSignatureFile(
        algorithm.c_str(), target ? "FALSE" : "TRUE", source.c_str(),
        target ? target->c_str() : nullptr));
  }
  // A null result means failure in both modes, so this check comes before the split on --out.
  if (!result) {
    ThrowLastError("file signing failed");
  }
  if (target) {
    out.Field("signatureFile", *target);
    return;
  }
  out.Primary("signature", Str(result));
}

void RunVerifyFile(const Args& args, Output& out) {
  if (!HasCertSource(args)) {
    UsageError("name the certificate with --cert and --key, or use --dialog");
  }
  const std::string algorithm = args.Get("algorithm").value_or("SHA256");
  const std::string source = args.Require("in");
  const std::string signature = args.Require("signature");
  // The signature is checked against this certificate, which the call below does not name.
  LoadCertificate(args);
  int32_t rc = 0;
  {
    // Ends before the result code is looked at, so the status line is closed before an error is
    // reported.
    ElapsedTicker ticker("verifying " + source);
    rc = VerifyDigitalSignatureFile(algorithm.c_str(), source.c_str(),
                                    signature.c_str());
  }
  // Any nonzero code becomes an error carrying that code, so "valid" is only ever printed as true.
  if (rc != 0) {
    ThrowCode("the file signature is not valid", rc);
  }
  out.Bool("valid", true);
}

}  // namespace

const Command kSignFileCommand{
    "sign-file",
    "sign a file",
    "pyx sign-file CERTIFICATE-OPTIONS --in FILE [--out SIGNATURE-FILE] "
    "[--algorithm NAME]",
    "Has the Engine sign the file. With --out the Engine writes the\n"
    "signature file; otherwise the signature is printed. On a terminal the\n"
    "elapsed time is shown on standard error while it works.",
    {kCertSourceOptions, kSignFileOptions},
    RunSignFile};

const Command kVerifyFileCommand{
    "verify-file",
    "verify the signature file of a file",
    "pyx verify-file CERTIFICATE-OPTIONS --in FILE --signature FILE "
    "[--algorithm NAME]",
    "Checks the signature file of a file against the loaded certificate.\n"
    "Exits 0 when it is valid.",
    {kCertSourceOptions, kVerifyFileOptions},
    RunVerifyFile};

}  // namespace pyx
