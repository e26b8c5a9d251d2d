// pyx sign, pyx verify: signatures of texts.
#include <string>

#include "cert_source.h"
#include "command.h"
#include "failure.h"
#include "io.h"
#include "library.h"
#include "text_codec.h"

namespace pyx {
namespace {

constexpr OptionDef kSignOptions[] = {
    {"algorithm", "NAME", "digest algorithm (default SHA256)"},
    kTextOption,
    kInOption,
    {"out", "FILE", "write the signature to FILE"},
};

constexpr OptionDef kVerifyOptions[] = {
    {"algorithm", "NAME", "digest algorithm (default SHA256)"},
    kTextOption,
    kInOption,
    {"signature", "BASE64", "the signature"},
    {"signature-file", "FILE", "read the signature from FILE"},
};

// The library takes texts up to their first NUL; data with a NUL would be
// signed only in part.
std::string TextData(const Args& args) {
  std::string data = ReadInput(args);
  if (data.find('\0') != std::string::npos) {
    UsageError("the data holds a NUL byte; sign it as a file (sign-file)");
  }
  return data;
}

// Signs with the key loaded by LoadCertificate and sends the signature either to the file named
// with --out or to the output.
void RunSign(const Args& args, Output& out) {
  if (!HasCertSource(args)) {
    UsageError("name the certificate with --cert and --key, or use --dialog");
  }
  const std::string algorithm = args.Get("algorithm").value_or("SHA256");
  const std::string data = TextData(args);
  // Comes after TextData, so data with a NUL byte is refused before a certificate is loaded. The
  // signing call takes only the algorithm and the text, and uses what was loaded here.
  LoadCertificate(args);
  LibText sig(GenerateDigitalSignature(algorithm.c_str(), data.c_str()));
  if (!sig) {
    ThrowLastError("signing failed");
  }
  if (const std::optional<std::string> file = args.Get("out")) {
    // The added newline ends the file as a text line; SignatureArgument strips it again when the
    // file is given to verify with --signature-file.
    WriteFile(*file, Str(sig) + "\n");
    out.Field("signatureFile", *file);
    return;
  }
  out.Primary("signature", Str(sig));
}

// Returns the signature text from exactly one of the two options, trimmed at its end so that a
// file written by sign can be used as it is.
std::string SignatureArgument(const Args& args) {
  const std::optional<std::string> sig = args.Get("signature");
  const std::optional<std::string> file = args.Get("signature-file");
  // The two flags are equal when both options are given and also when neither is, so one test
  // refuses both cases.
  if (sig.has_value() == file.has_value()) {
    UsageError("give the signature with --signature or --signature-file");
  }
  std::string text = sig ? *sig : ReadFile(*file);
  // Strips line ends and spaces from the end only: "QUJD\r\n" becomes "QUJD", while white space at
  // the start or inside stays. The empty test comes first because back() must not be called on an
  // empty string.
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

// Verifies in one of two ways, with a certificate loaded into the Engine or with a certificate
// file passed directly, and judges both by the same result code.
void RunVerify(const Args& args, Output& out) {
  const std::string algorithm = args.Get("algorithm").value_or("SHA256");
  const std::string signature = SignatureArgument(args);
  const std::string data = TextData(args);
  int32_t rc = 0;
  // Tested before the branch for --cert alone, since --cert is also present when it comes with
  // --key and the certificate then has to be loaded.
  if (HasCertSource(args)) {
    LoadCertificate(args);
    rc = VerifyDigitalSignature(algorithm.c_str(), data.c_str(),
                                signature.c_str());
  } else if (const std::optional<std::string> cert = args.Get("cert")) {
    // A certificate alone: no key, no password needed.
    const std::string pem = CertFileText(ReadFile(*cert));
    // Unlike the call above, this one receives the certificate's text as an argument and does not
    // depend on a loaded certificate.
    rc = VerifyDigitalSignatureEx(algorithm.c_str(), data.c_str(),
                                  signature.c_str(), pem.c_str());
  } else {
    UsageError(
        "name the certificate with --cert (alone or with --key), or "
        "use --dialog");
  }
  // Both ways of verifying end here; a nonzero code from either is reported as an error.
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
    "[--text TEXT | --in FILE] [--out FILE]",
    "Signs the text (from --text, --in or standard input) and prints the\n"
    "signature in Base64.",
    {kCertSourceOptions, kSignOptions},
    RunSign};

const Command kVerifyCommand{
    "verify",
    "verify a text signature",
    "pyx verify (--cert FILE | CERTIFICATE-OPTIONS) [--algorithm NAME]\n"
    "           (--signature BASE64 | --signature-file FILE) "
    "[--text TEXT | --in FILE]",
    "Checks the signature of the text. With --cert alone the certificate\n"
    "file is used directly and no password is needed; with a key or\n"
    "--dialog the certificate is loaded first. Exits 0 when it is valid.",
    {kCertSourceOptions, kVerifyOptions},
    RunVerify};

}  // namespace pyx
