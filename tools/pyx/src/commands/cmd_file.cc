// pyx sign-file, pyx verify-file: signatures of files, read by the Engine.
#include <string>

#include "certificates/cert_source.h"
#include "certificates/file_signature.h"
#include "cli/failure.h"
#include "cli/progress.h"
#include "commands/command.h"
#include "data/data_format.h"
#include "data/engine_file.h"
#include "data/file_io.h"
#include "library/library.h"
#include "system/temp_dir.h"
#include "text/text_codec.h"

namespace pyx {
namespace {

constexpr int32_t kCannotWriteFile = 3204;

constexpr OptionDef kSignFileOptions[] = {
    {"algorithm", "NAME", "digest algorithm (default SHA256)"},
    {"in", "FILE", "the file to sign (\"-\": standard input)"},
    {"out", "FILE",
     "write the signature to FILE (\"-\": standard output); raw, written "
     "by the Engine, unless --format says otherwise"},
    kFormatOption,
};

// The empty help text and the fourth value, signature-file, belong to the --signature entry alone.
// RunVerifyFile looks up signature-file and has no separate lookup for --signature.
constexpr OptionDef kVerifyFileOptions[] = {
    {"algorithm", "NAME", "digest algorithm (default SHA256)"},
    {"in", "FILE", "the signed file (\"-\": standard input)"},
    {"signature-file", "FILE",
     "the signature file (raw, Base64 or PEM; \"-\": standard input)"},
    {"signature", "FILE", "", "signature-file"},
    kFormatOption,
};

// A file of "-" and a password on standard input cannot share it.
void CheckInputSharing(const Args& args, const std::string& file) {
  // An option that was not given compares unequal to any text, so only an explicit --password-fd 0
  // or --password-file - collides with a file of "-". Any other file name passes whatever the
  // password options say.
  if (file == "-" &&
      (args.Get("password-fd") == "0" || args.Get("password-file") == "-")) {
    UsageError(
        "standard input cannot carry both the file and the password; give "
        "the password with --password-file FILE");
  }
}

// The option and output checks run first, then the input is opened and the certificate loaded, and
// only then is the Engine called. A usage mistake therefore ends the command before the key is
// touched.
void RunSignFile(const Args& args, Output& out) {
  if (!HasCertSource(args)) {
    UsageError(
        "name the certificate with --cert and --key, --select or --dialog");
  }
  const std::string algorithm = args.Get("algorithm").value_or("SHA256");
  const std::string sourceName = args.Require("in");
  const std::optional<std::string> target = args.Get("out");
  // A signature file has always been the raw bytes, written by the Engine
  // itself (the form "openssl dgst -signature" reads).
  const DataFormat format = FormatOf(
      args, target && *target != "-" ? DataFormat::kRaw : DataFormat::kBase64);
  // With --out a.sig and no --format the default is raw and the Engine writes the file. With --out
  // a.sig --format pem, with --out - or without --out this is false, and the signature comes back
  // in memory for WriteResult. "-" is excluded even with --format raw, because it is no path the
  // Engine could open.
  const bool engineWrites =
      target && *target != "-" && format == DataFormat::kRaw;
  // Only the Engine's own writing needs this early check of the path; in the other cases
  // WriteResult handles the target.
  if (engineWrites) {
    CheckOutputFile(*target, "--out");
  }
  CheckInputSharing(args, sourceName);
  // This object has to outlive the signing call, which is given the path it holds.
  const EngineInputFile source(sourceName, "--in");
  LoadCertificate(args);
  LibText result;
  {
    // The inner block ends the ticker before the outcome is handled, so progress display does not
    // overlap the error or the result.
    ElapsedTicker ticker("signing " + sourceName);
    // The flag and the last argument change together: "FALSE" goes with a target path, "TRUE" with
    // a null path and a signature returned in result. Changing one without the other would break
    // the branch on engineWrites further down.
    result.reset(GenerateDigitalSignatureFile(
        algorithm.c_str(), engineWrites ? "FALSE" : "TRUE",
        source.path().c_str(), engineWrites ? target->c_str() : nullptr));
  }
  // A null result means failure in both modes, including the one where the Engine writes the file
  // itself.
  if (!result) {
    // 3204: the Engine could not write the signature file, a file problem.
    try {
      ThrowLastError("file signing failed");
    } catch (const Failure& f) {
      // For every other code the bare throw passes on the same exception object, with its exit
      // code unchanged.
      if (f.libraryCode() != kCannotWriteFile) {
        throw;
      }
      // The message, library code, detail and Engine code are carried over; the exit code is what
      // this replacement sets anew, to kExitLocal.
      throw Failure(kExitLocal, f.what(), f.libraryCode())
          .WithDetail(f.detail())
          .WithEngineCode(f.engineCode());
    }
  }
  // Here the signature is already in the target file, so only its path is reported and the content
  // of result is not used.
  if (engineWrites) {
    out.Field("signatureFile", *target);
    return;
  }
  WriteResult(args, out, Str(result), format, "SIGNATURE", "signature",
              "signatureFile");
}

// With --cert alone: no key and no password, checked by pyx itself.
void VerifyWithCertificate(const Args& args, const std::string& algorithm,
                           const std::string& source,
                           const std::string& signaturePath) {
  // The option is dereferenced without a test: the caller must have made sure that --cert is
  // present, as RunVerifyFile does.
  const std::string cert = ReadFile(*args.Get("cert"));
  // The signature is first brought to Base64 from whatever form it has and then decoded to bytes.
  // Text that does not decode becomes an empty signature, which is handed to the check like any
  // other.
  const std::string signature =
      Base64Decode(ToBase64(ReadFile(signaturePath), args, "signature"))
          .value_or("");
  std::string problem;
  {
    ElapsedTicker ticker("verifying " + source);
    problem = CheckFileSignature(cert, algorithm, source, signature);
  }
  // CheckFileSignature reports success as an empty string; otherwise the text is the reason, and
  // it becomes the detail of the failure.
  if (!problem.empty()) {
    throw Failure(kExitFailed, "the file signature is not valid")
        .WithDetail(problem);
  }
}

// Two routes lead to the verdict: --cert alone is checked by VerifyWithCertificate, while a full
// certificate source is loaded and the Engine does the check. Both report failure by throwing, so
// "valid" is written only after success.
void RunVerifyFile(const Args& args, Output& out) {
  const std::string algorithm = args.Get("algorithm").value_or("SHA256");
  const std::string source = args.Require("in");
  const std::optional<std::string> signatureOption = args.Get("signature-file");
  if (!signatureOption) {
    UsageError("give the signature with --signature-file FILE");
  }
  std::string signature = *signatureOption;
  // Standard input can be read through only once, so at most one of the two names may be "-".
  if (source == "-" && signature == "-") {
    UsageError("standard input cannot carry both the file and its signature");
  }
  // Either name may be the "-" that collides with the password, so both are tested.
  CheckInputSharing(args, source);
  CheckInputSharing(args, signature);
  // A --cert without a key does not count as a certificate source here, which is what opens the
  // route without a password.
  if (!HasCertSource(args)) {
    if (!args.Has("cert")) {
      UsageError(
          "name the certificate with --cert (alone or with --key), --select "
          "or --dialog");
    }
    VerifyWithCertificate(args, algorithm, source, signature);
    out.Bool("valid", true);
    return;
  }
  // The Engine reads raw and Base64 signature files; PEM (or a signature on
  // standard input) goes through a private copy in Base64.
  std::optional<TempDir> scratch;
  // Both holders are declared outside the branches so that they last until the Engine has
  // returned; a scratch folder limited to the branch would be gone before signature.b64 is read.
  std::optional<EngineInputFile> signatureFile;
  if (signature == "-" ||
      FormatOf(args, DataFormat::kBase64) == DataFormat::kPem) {
    const std::string b64 = ToBase64(ReadFile(signature), args, "signature");
    scratch.emplace("pyx-sig");
    // From here on the variable names the copy, so the Engine call below is the same for both
    // branches.
    signature = *scratch / "signature.b64";
    WriteFile(signature, b64);
  } else {
    signatureFile.emplace(signature, "--signature-file");
  }
  const EngineInputFile sourceFile(source, "--in");
  LoadCertificate(args);
  int32_t rc = 0;
  {
    ElapsedTicker ticker("verifying " + source);
    rc = VerifyDigitalSignatureFile(
        algorithm.c_str(), sourceFile.path().c_str(), signature.c_str());
  }
  // The Engine answers 0 for a valid signature; any other value is passed on as the failure's
  // code.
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
    "Has the Engine sign the file (\"--in -\": standard input). With --out\n"
    "the Engine writes the raw signature file (or pyx writes it in the\n"
    "--format named); otherwise the signature is printed in Base64 (or\n"
    "--format raw/pem). On a terminal the elapsed time is shown on standard\n"
    "error while it works.",
    {kCertSourceOptions, kSignFileOptions},
    RunSignFile};

const Command kVerifyFileCommand{
    "verify-file",
    "verify the signature file of a file",
    "pyx verify-file (--cert FILE | CERTIFICATE-OPTIONS) --in FILE\n"
    "                --signature-file FILE [--algorithm NAME]",
    "Checks the signature file of a file. With --cert alone the certificate\n"
    "file is used directly and no key or password is needed; with a key,\n"
    "--select or --dialog the Engine checks it against the loaded\n"
    "certificate. Exits 0 when it is valid.",
    {kCertSourceOptions, kVerifyFileOptions},
    RunVerifyFile};

}  // namespace pyx
