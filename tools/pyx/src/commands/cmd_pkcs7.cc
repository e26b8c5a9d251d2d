// pyx pkcs7-sign, pyx pkcs7-verify: PKCS #7 signed data.
#include <errno.h>
#include <string.h>

#include <string>

#include "certificates/cert_source.h"
#include "certificates/signed_data.h"
#include "cli/failure.h"
#include "commands/command.h"
#include "data/data_format.h"
#include "data/engine_file.h"
#include "data/file_io.h"
#include "data/text_data.h"
#include "library/library.h"
#include "system/system_files.h"
#include "system/temp_dir.h"
#include "text/text_codec.h"

namespace pyx {
namespace {

// --pem and --der have an empty value name because they are plain flags; Pkcs7Format folds them
// and --format into one choice.
constexpr OptionDef kPkcs7SignOptions[] = {
    kTextOption,
    kInOption,
    kEncodingOption,
    kFormatOption,
    {"out", "FILE", "write the signed data to FILE (\"-\": standard output)"},
    {"pem", "", "the same as --format pem"},
    {"der", "", "the same as --format raw (DER)"},
};

// --cert is declared here because kPkcs7VerifyCommand does not list kCertSourceOptions: verifying
// loads no certificate and needs at most the signer's.
constexpr OptionDef kPkcs7VerifyOptions[] = {
    kTextOption,
    kInOption,
    kFormatOption,
    {"content", "FILE",
     "write the signed content to FILE (\"-\": standard output, in place "
     "of the report)"},
    {"ca", "FILE|DIR",
     "also check that the signer's certificate chains to a root in this "
     "file or folder (PEM or DER; \"-\": standard input)"},
    {"detached", "FILE",
     "the content the signature covers, for signed data that does not "
     "carry it (\"-\": standard input)"},
    {"cert", "FILE",
     "the signer's certificate (DER or PEM), when the signed data does not "
     "carry it; no key or password is needed"},
};

// --pem and --der came before --format and stay as its short forms.
DataFormat Pkcs7Format(const Args& args) {
  // Each option that is present counts 1, so --pem together with --format pem gives 2 and is
  // refused, even though both ask for the same thing.
  const int named = static_cast<int>(args.Has("pem")) +
                    static_cast<int>(args.Has("der")) +
                    static_cast<int>(args.Has("format"));
  if (named > 1) {
    UsageError("--format, --pem and --der exclude each other");
  }
  if (args.Has("pem")) {
    return DataFormat::kPem;
  }
  if (args.Has("der")) {
    return DataFormat::kRaw;
  }
  return FormatOf(args, DataFormat::kBase64);
}

void RunPkcs7Sign(const Args& args, Output& out) {
  if (!HasCertSource(args)) {
    UsageError(
        "name the certificate with --cert and --key, --select or --dialog");
  }
  // The format is settled before any data is read, so contradictory options fail before the
  // certificate is loaded.
  const DataFormat format = Pkcs7Format(args);
  LibText signedData;
  {
    // The data is let go before the result is written, and the result is
    // written from the library's buffer: signed data of a large text is
    // as large, and neither needs another copy beside it.
    const TextBytes data = TextData(args);
    LoadCertificate(args);
    // The object is never used by name; it matters by being alive during the library call that
    // follows.
    ExactBytesInput exact;
    signedData.reset(GeneratePKCS7Signature(data.c_str()));
    if (!signedData) {
      ThrowLastError("PKCS #7 signing failed");
    }
  }
  // The view points into the library's buffer and ends at its first NUL, so signedData has to stay
  // alive until WriteResult returns.
  WriteResult(args, out, std::string_view(signedData.get()), format, "PKCS7",
              "signedData", "signedDataFile");
}

// The signer's certificate of --cert, DER; empty without the option.
std::string SignerCertificate(const Args& args) {
  const std::optional<std::string> cert = args.Get("cert");
  if (!cert) {
    return {};
  }
  std::string der = CertificateDer(ReadFile(*cert));
  // Failing here keeps the empty string unambiguous for the callee: it can only mean that --cert
  // was not given.
  if (der.empty()) {
    UsageError("--cert " + *cert + " holds no certificate (DER or PEM)");
  }
  return der;
}

// The work runs in three stages: conflicts between options and unreadable files, then the
// signatures and chains, then the report. Failures in the first two throw, so nothing of the
// report has been written by then.
void RunPkcs7Verify(const Args& args, Output& out) {
  const std::optional<std::string> contentFile = args.Get("content");
  std::optional<std::string> ca = args.Get("ca");
  const std::optional<std::string> detached = args.Get("detached");
  // Without --in the data is read from standard input, which is why a missing option counts as
  // "-". So --detached - alone is refused, while --detached - --in a.p7 passes.
  if (detached && *detached == "-" && args.Get("in").value_or("-") == "-" &&
      !args.Has("text")) {
    UsageError(
        "standard input cannot carry both the signed data and its content");
  }
  if (detached && contentFile) {
    UsageError("--detached names the content already; drop --content");
  }
  const bool dataOnInput =
      !args.Has("text") && args.Get("in").value_or("-") == "-";
  // An absent --ca or --cert compares unequal to "-", so only an explicit "-" collides with the
  // data.
  if (dataOnInput && (ca == "-" || args.Get("cert") == "-")) {
    UsageError(
        "standard input cannot carry both the signed data and a "
        "certificate; give the data with --text or --in FILE");
  }
  // The library takes this Base64 text; the functions that read the structure here take the DER
  // decoded from it further down.
  const std::string data = ToBase64(ReadInput(args), args, "signed data");
  // The roots from standard input go through a private file.
  std::optional<TempDir> caCopy;
  // From here on ca holds a real path, so the readability test and CheckChain need no case for
  // "-". The folder is held by caCopy until the function ends, after the last chain check.
  if (ca == "-") {
    caCopy.emplace("pyx-ca");
    ca = *caCopy / "roots.pem";
    CopyStandardInput(*ca);
  }
  // Testing readability up front reports a missing file as a local error instead of a failed
  // verification.
  if (ca && !CanRead(*ca)) {
    LocalError("cannot read " + *ca + ": " + strerror(errno));
  }
  // "-" is skipped because it stands for standard input and is not a path to test.
  if (detached && *detached != "-" && !CanRead(*detached)) {
    LocalError("cannot read " + *detached + ": " + strerror(errno));
  }
  const std::string signerCert = SignerCertificate(args);
  const bool contentOut = contentFile == "-";
  // The content would be mixed with the JSON document on the same stream.
  if (contentOut && out.json()) {
    UsageError("--content - and --json both want standard output");
  }
  // Data that does not decode becomes an empty string, so the calls below need no separate case
  // for it.
  const std::string der = Base64Decode(data).value_or("");
  if (detached) {
    // The library takes signed data that carries its content; detached
    // data is checked here, the signatures only (the chain below).
    const std::string problem = CheckDetached(der, *detached, signerCert);
    if (!problem.empty()) {
      throw Failure(kExitFailed, "the signed data is not valid")
          .WithDetail(problem);
    }
  } else if (const int32_t rc = VerifyPKCS7Signature(data.c_str()); rc != 0) {
    // The data is parsed here only to choose the message. If it can be read but has no content,
    // the user is pointed to --detached; if it cannot be read, or has content, it is simply not
    // valid.
    const std::optional<SignedDataView> seen = ReadSignedData(der);
    ThrowCode(seen && !seen->content
                  ? "the signed data does not carry its content (give it "
                    "with --detached FILE)"
                  : "the signed data is not valid",
              rc);
  }
  // The certificate from --cert is passed along for signed data that does not carry the signer's
  // own.
  const std::optional<SignedDataView> view = ReadSignedData(der, signerCert);
  if (!view) {
    LocalError("the signed data was verified but cannot be read here");
  }
  // Every check comes before the first line of the report: a failure
  // prints no "valid: yes" ahead of itself.
  if (ca) {
    // The certificates found in the signed data are offered to every chain check, since a signer's
    // chain may run through them to the roots.
    std::vector<std::string> carried = CarriedCertificates(der);
    // Every signer listed has to chain; the first one that does not ends the command.
    for (const SignerInfo& s : view->signers) {
      const std::string problem = CheckChain(s.certDer, carried, *ca);
      if (!problem.empty()) {
        // A signer without a subject is named by its serial number, so the message still tells
        // which one failed.
        throw Failure(
            kExitFailed,
            "the signer " +
                (s.subject.empty() ? "with serial " + s.serial : s.subject) +
                " does not chain to " + *ca)
            .WithDetail(problem);
      }
    }
  }
  // The write of *view->content further down relies on this test, as dereferencing an empty
  // optional is undefined.
  if (contentFile && !view->content) {
    throw Failure(kExitFailed, "the signed data carries no content");
  }
  // With --content - standard output belongs to the content alone, so the report lines are held
  // back here and below.
  if (!contentOut) {
    out.Bool("valid", true);
  }
  std::string signers = "[";
  for (const SignerInfo& s : view->signers) {
    // In JSON output the signers appear in the array only, because repeated "signer" and "serial"
    // fields would clash as soon as there are two signers.
    if (!contentOut && !out.json()) {
      out.Field("signer", s.subject);
      out.Field("serial", s.serial);
      if (!s.signingTime.empty()) {
        out.Field("signingTime", s.signingTime);
      }
    }
    // The string starts as "[", length 1, so the first signer gets no comma; after that it is
    // longer and each further object is preceded by one.
    signers += (signers.size() > 1 ? ",{" : "{") + std::string("\"subject\":") +
               JsonString(s.subject) + ",\"serial\":" + JsonString(s.serial);
    // The key is left out when there is no signing time, so a reader of the JSON must not expect
    // it.
    if (!s.signingTime.empty()) {
      signers += ",\"signingTime\":" + JsonString(s.signingTime);
    }
    signers += "}";
  }
  out.RawJson("signers", signers + "]");
  if (contentFile) {
    WriteFile(*contentFile, *view->content);
    if (!contentOut) {
      out.Field("contentFile", *contentFile);
    }
  }
  // Reaching this line with --ca means that no chain check above has thrown.
  if (ca && !contentOut) {
    out.Field("chain", "ok");
  }
}

}  // namespace

const Command kPkcs7SignCommand{
    "pkcs7-sign",
    "wrap a text into PKCS #7 signed data",
    "pyx pkcs7-sign CERTIFICATE-OPTIONS [--text TEXT | --in FILE] "
    "[--encoding euc-kr]\n"
    "                      [--format base64|raw|pem] [--out FILE]",
    "Makes PKCS #7 signed data holding the bytes of the data exactly as\n"
    "given (or converted with --encoding euc-kr) with the loaded\n"
    "certificate, and prints it in Base64, PEM (-----BEGIN PKCS7-----) or\n"
    "DER (--format raw, to standard output unless --out is given).",
    {kCertSourceOptions, kPkcs7SignOptions},
    RunPkcs7Sign};

const Command kPkcs7VerifyCommand{
    "pkcs7-verify",
    "verify PKCS #7 signed data",
    "pyx pkcs7-verify [--text DATA | --in FILE] [--format base64|raw|pem]\n"
    "                 [--content FILE | --detached FILE] [--ca FILE|DIR] "
    "[--cert FILE]",
    "Verifies PKCS #7 signed data given as Base64, PEM or DER (recognised\n"
    "by their content unless --format names one). No certificate needs to\n"
    "be loaded. The library's verdict is the first line; then each signer's\n"
    "subject, serial number and signing time. --content writes the signed\n"
    "content; --ca also checks each signer's chain to the given roots (the\n"
    "library checks signatures only). --detached FILE checks signed data\n"
    "that does not carry its content against the content in FILE (pyx\n"
    "checks those signatures itself); --cert gives the signer's\n"
    "certificate when the data does not carry it. Exits 0 when everything\n"
    "holds; a failed check prints nothing on standard output.",
    {kPkcs7VerifyOptions},
    RunPkcs7Verify};

}  // namespace pyx
