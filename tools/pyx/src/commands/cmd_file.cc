// pyx sign-file, pyx verify-file: signatures of files, read by the Engine.
#include <string>

#include "cert_source.h"
#include "command.h"
#include "data_format.h"
#include "file_io.h"
#include "temp_dir.h"
#include "failure.h"
#include "library.h"
#include "progress.h"

namespace pyx {
namespace {

// Signs a file and verifies a file's signature, with the library reading the files by path. Both
// handlers check their options first, then load the certificate, then make one library call under
// an ElapsedTicker. They differ in who handles the signature file: signing lets the Engine write
// raw output itself, and verifying hands over the given path unless the signature must first be
// turned into Base64.
constexpr OptionDef kSignFileOptions[] = {
    {"algorithm", "NAME", "digest algorithm (default SHA256)"},
    {"in", "FILE", "the file to sign"},
    {"out", "FILE",
     "write the signature to FILE (\"-\": standard output); raw, written "
     "by the Engine, unless --format says otherwise"},
    kFormatOption,
};

constexpr OptionDef kVerifyFileOptions[] = {
    {"algorithm", "NAME", "digest algorithm (default SHA256)"},
    {"in", "FILE", "the signed file"},
    {"signature", "FILE", "the signature file (raw, Base64 or PEM)"},
    kFormatOption,
};

void RunSignFile(const Args& args, Output& out) {
  if (!HasCertSource(args)) {
    UsageError("name the certificate with --cert and --key, --select or --dialog");
  }
  const std::string algorithm = args.Get("algorithm").value_or("SHA256");
  const std::string source = args.Require("in");
  const std::optional<std::string> target = args.Get("out");
  // A signature file has always been the raw bytes, written by the Engine
  // itself (the form "openssl dgst -signature" reads).
  const DataFormat format = FormatOf(
      args, target && *target != "-" ? DataFormat::kRaw : DataFormat::kBase64);
  // With --out a.sig and no --format, the format is raw and the Engine writes the file. With --out
  // a.sig --format pem, or --out -, the Engine returns text and WriteResult does the rest.
  const bool engineWrites =
      target && *target != "-" && format == DataFormat::kRaw;
  LoadCertificate(args);
  LibText result;
  {
    // The block ends the ticker before any result or error is printed. result is declared outside
    // it so that it survives.
    ElapsedTicker ticker("signing " + source);
    result.reset(GenerateDigitalSignatureFile(
        algorithm.c_str(), engineWrites ? "FALSE" : "TRUE", source.c_str(),
        engineWrites ? target->c_str() : nullptr));
  }
  if (!result) {
    ThrowLastError("file signing failed");
  }
  // The signature is already on disk, so only its path is reported.
  if (engineWrites) {
    out.Field("signatureFile", *target);
    return;
  }
  WriteResult(args, out, Str(result), format, "SIGNATURE", "signature",
              "signatureFile");
}

void RunVerifyFile(const Args& args, Output& out) {
  if (!HasCertSource(args)) {
    UsageError("name the certificate with --cert and --key, --select or --dialog");
  }
  const std::string algorithm = args.Get("algorithm").value_or("SHA256");
  const std::string source = args.Require("in");
  std::string signature = args.Require("signature");
  // The Engine reads raw and Base64 signature files; PEM (or a signature on
  // standard input) goes through a private copy in Base64.
  std::optional<TempDir> scratch;
  if (signature == "-" || FormatOf(args, DataFormat::kBase64) ==
                              DataFormat::kPem) {
    const std::string b64 = ToBase64(ReadFile(signature), args, "signature");
    // scratch is declared outside the if so that the folder lives until the Engine has read the
    // copy. Declared in here, it would be gone before the verification.
    scratch.emplace("pyx-sig");
    signature = *scratch / "signature.b64";
    WriteFile(signature, b64);
  }
  // The signature is checked against the loaded certificate, so the load has to come before the
  // verify call.
  LoadCertificate(args);
  int32_t rc = 0;
  {
    ElapsedTicker ticker("verifying " + source);
    rc = VerifyDigitalSignatureFile(algorithm.c_str(), source.c_str(),
                                    signature.c_str());
  }
  // Zero is the only valid result. The "valid" field is written only past this point, so it is
  // never reported as false.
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
    "Has the Engine sign the file. With --out the Engine writes the raw\n"
    "signature file (or pyx writes it in the --format named); otherwise\n"
    "the signature is printed in Base64 (or --format raw/pem). On a\n"
    "terminal the elapsed time is shown on standard error while it works.",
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
