// pyx sign, pyx verify: signatures of texts.
#include <string>

#include "certificates/cert_source.h"
#include "cli/failure.h"
#include "commands/command.h"
#include "data/data_format.h"
#include "data/file_io.h"
#include "data/text_data.h"
#include "library/library.h"
#include "text/text_codec.h"

namespace pyx {
namespace {

constexpr OptionDef kSignOptions[] = {
    {"algorithm", "NAME", "digest algorithm (default SHA256)"},
    kTextOption,
    kInOption,
    kEncodingOption,
    kFormatOption,
    {"out", "FILE", "write the signature to FILE (\"-\": standard output)"},
};

constexpr OptionDef kVerifyOptions[] = {
    {"algorithm", "NAME", "digest algorithm (default SHA256)"},
    kTextOption,
    kInOption,
    kEncodingOption,
    {"signature", "BASE64", "the signature (Base64 or PEM)"},
    {"signature-file", "FILE",
     "read the signature from FILE (\"-\": standard input)"},
    kFormatOption,
};

// The data is read before the certificate is loaded, so input that TextData refuses ends the
// command without touching the key.
void RunSign(const Args& args, Output& out) {
  if (!HasCertSource(args)) {
    UsageError("name the certificate with --cert and --key, --select or --dialog");
  }
  const std::string algorithm = args.Get("algorithm").value_or("SHA256");
  const TextBytes data = TextData(args);
  LoadCertificate(args);
  // This object has to exist while the library signs; moving it below the call or into a smaller
  // block would take away its effect. RunVerify holds one in the same way, so that signing and
  // verifying treat the bytes alike.
  ExactBytesInput exact;
  LibText sig(GenerateDigitalSignature(algorithm.c_str(), data.c_str()));
  // The library reports failure by a null result, and the reason is fetched by ThrowLastError.
  // That call must come directly after the failed one, before another library call can replace the
  // last error.
  if (!sig) {
    ThrowLastError("signing failed");
  }
  WriteResult(args, out, Str(sig), FormatOf(args, DataFormat::kBase64),
              "SIGNATURE", "signature", "signatureFile");
}

// Turns either way of giving a signature into the Base64 text that RunVerify hands to the library.
std::string SignatureArgument(const Args& args) {
  const std::optional<std::string> sig = args.Get("signature");
  const std::optional<std::string> file = args.Get("signature-file");
  // Comparing the two flags catches both mistakes at once: they are equal when both options are
  // given and when neither is.
  if (sig.has_value() == file.has_value()) {
    UsageError("give the signature with --signature or --signature-file");
  }
  // A command-line argument ends at its first NUL byte, and raw signature bytes may contain one,
  // so raw is accepted from a file only.
  if (sig && FormatOf(args, DataFormat::kBase64) == DataFormat::kRaw) {
    UsageError("a raw signature comes from a file: use --signature-file");
  }
  // Exactly one of the two is set at this point, so file can be dereferenced whenever sig is
  // empty.
  return ToBase64(sig ? *sig : ReadFile(*file), args, "signature");
}

// A certificate source with a key is loaded and the library verifies against it; a --cert alone is
// passed to the library as text. Which of the two applies is decided once and must match in the
// preparation and in the call.
void RunVerify(const Args& args, Output& out) {
  const std::string algorithm = args.Get("algorithm").value_or("SHA256");
  const std::string signature = SignatureArgument(args);
  const TextBytes data = TextData(args);
  const bool loaded = HasCertSource(args);
  // Stays empty when a certificate is loaded, and that branch of the call below does not use it.
  std::string pem;
  // The full source is tested first because --cert may be part of it: --cert with --key is loaded
  // here, and only a lone --cert reaches the next branch.
  if (loaded) {
    LoadCertificate(args);
  } else if (const std::optional<std::string> cert = args.Get("cert")) {
    // A certificate alone: no key, no password needed.
    pem = CertFileText(ReadMaterialFile(*cert));
  } else {
    UsageError(
        "name the certificate with --cert (alone or with --key), --select or "
        "use --dialog");
  }
  // Declared before the choice of call, so it covers both verification functions.
  ExactBytesInput exact;
  // VerifyDigitalSignatureEx takes the certificate as its fourth argument, so this route needs no
  // LoadCertificate beforehand; the other one depends on the certificate loaded above.
  const int32_t rc =
      loaded ? VerifyDigitalSignature(algorithm.c_str(), data.c_str(),
                                      signature.c_str())
             : VerifyDigitalSignatureEx(algorithm.c_str(), data.c_str(),
                                        signature.c_str(), pem.c_str());
  // Zero is the only success value; any other code is handed on with the failure, and the "valid"
  // field is then not written.
  if (rc != 0) {
    ThrowCode("the signature is not valid", rc);
  }
  out.Bool("valid", true);
}

}  // namespace

const Command kSignCommand{
    "sign",
    "sign a text with the loaded certificate's key",
    "pyx sign CERTIFICATE-OPTIONS [--algorithm NAME] "
    "[--text TEXT | --in FILE] [--encoding euc-kr]\n"
    "                [--format base64|raw|pem] [--out FILE]",
    "Signs the bytes of the data (from --text, --in or standard input)\n"
    "exactly as given, so that \"openssl dgst -verify\" on the same file\n"
    "agrees; with --encoding euc-kr UTF-8 data is converted to EUC-KR first\n"
    "(and refused when a character does not convert). Data holding a NUL\n"
    "byte is refused: sign such data with sign-file. The signature is\n"
    "printed in Base64, or written raw or as PEM with --format.",
    {kCertSourceOptions, kSignOptions},
    RunSign};

// Both kCertSourceOptions and kVerifyOptions apply here, so a lone --cert and a full certificate
// source are read from the same option set.
const Command kVerifyCommand{
    "verify",
    "verify a text signature",
    "pyx verify (--cert FILE | CERTIFICATE-OPTIONS) [--algorithm NAME]\n"
    "           (--signature BASE64 | --signature-file FILE) "
    "[--format base64|raw|pem]\n"
    "           [--text TEXT | --in FILE] [--encoding euc-kr]",
    "Checks the signature of the text. With --cert alone the certificate\n"
    "file is used directly and no password is needed; with a key or\n"
    "--dialog the certificate is loaded first. The data is taken exactly\n"
    "as given (or converted with --encoding euc-kr, as when it was signed);\n"
    "the signature may be Base64, PEM or raw (\"openssl dgst -sign\"\n"
    "output, with --format raw). Exits 0 when it is valid.",
    {kCertSourceOptions, kVerifyOptions},
    RunVerify};

}  // namespace pyx
