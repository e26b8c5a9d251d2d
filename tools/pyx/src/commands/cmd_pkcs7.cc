// pyx pkcs7-sign, pyx pkcs7-verify: PKCS #7 signed data.
#include <errno.h>
#include <string.h>

#include <string>

#include "cert_source.h"
#include "data_format.h"
#include "command.h"
#include "failure.h"
#include "file_io.h"
#include "library.h"
#include "signed_data.h"
#include "text_codec.h"
#include "system_files.h"
#include "text_data.h"

namespace pyx {
namespace {

constexpr OptionDef kPkcs7SignOptions[] = {
    kTextOption,
    kInOption,
    kEncodingOption,
    kFormatOption,
    {"out", "FILE", "write the signed data to FILE (\"-\": standard output)"},
    {"pem", "", "the same as --format pem"},
    {"der", "", "the same as --format raw (DER)"},
};

constexpr OptionDef kPkcs7VerifyOptions[] = {
    kTextOption,
    kInOption,
    kFormatOption,
    {"content", "FILE",
     "write the signed content to FILE (\"-\": standard output, in place "
     "of the report)"},
    {"ca", "FILE|DIR",
     "also check that the signer's certificate chains to a root in this "
     "file or folder (PEM or DER)"},
};

// --pem and --der came before --format and stay as its short forms.
DataFormat Pkcs7Format(const Args& args) {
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
    UsageError("name the certificate with --cert and --key, --select or --dialog");
  }
  const DataFormat format = Pkcs7Format(args);
  LibText signedData;
  {
    // The data is let go before the result is written, and the result is
    // written from the library's buffer: signed data of a large text is
    // as large, and neither needs another copy beside it.
    const TextBytes data = TextData(args);
    LoadCertificate(args);
    ExactBytesInput exact;
    signedData.reset(GeneratePKCS7Signature(data.c_str()));
    if (!signedData) {
      ThrowLastError("PKCS #7 signing failed");
    }
  }
  WriteResult(args, out, std::string_view(signedData.get()), format, "PKCS7",
              "signedData", "signedDataFile");
}

void RunPkcs7Verify(const Args& args, Output& out) {
  const std::string data = ToBase64(ReadInput(args), args, "signed data");
  const std::optional<std::string> contentFile = args.Get("content");
  const std::optional<std::string> ca = args.Get("ca");
  if (ca && !CanRead(*ca)) {
    LocalError("cannot read " + *ca + ": " + strerror(errno));
  }
  const bool contentOut = contentFile == "-";
  if (contentOut && out.json()) {
    UsageError("--content - and --json both want standard output");
  }
  const int32_t rc = VerifyPKCS7Signature(data.c_str());
  if (rc != 0) {
    ThrowCode("the signed data is not valid", rc);
  }
  // The library's verdict comes first; the rest is what the data says.
  if (!contentOut) {
    out.Bool("valid", true);
  }
  const std::string der = Base64Decode(data).value_or("");
  const std::optional<SignedDataView> view = ReadSignedData(der);
  if (!view) {
    LocalError("the signed data was verified but cannot be read here");
  }
  std::string signers = "[";
  for (const SignerInfo& s : view->signers) {
    if (!contentOut && !out.json()) {
      out.Field("signer", s.subject);
      out.Field("serial", s.serial);
      if (!s.signingTime.empty()) {
        out.Field("signingTime", s.signingTime);
      }
    }
    signers += (signers.size() > 1 ? ",{" : "{") +
               std::string("\"subject\":") + JsonString(s.subject) +
               ",\"serial\":" + JsonString(s.serial);
    if (!s.signingTime.empty()) {
      signers += ",\"signingTime\":" + JsonString(s.signingTime);
    }
    signers += "}";
  }
  out.RawJson("signers", signers + "]");
  if (contentFile) {
    if (!view->content) {
      throw Failure(kExitFailed, "the signed data carries no content");
    }
    WriteFile(*contentFile, *view->content);
    if (!contentOut) {
      out.Field("contentFile", *contentFile);
    }
  }
  if (ca) {
    const std::vector<std::string> carried = CarriedCertificates(der);
    for (const SignerInfo& s : view->signers) {
      const std::string problem = CheckChain(s.certDer, carried, *ca);
      if (!problem.empty()) {
        throw Failure(kExitFailed, "the signer " + s.subject +
                                       " does not chain to " + *ca + ": " +
                                       problem);
      }
    }
    if (!contentOut) {
      out.Field("chain", "ok");
    }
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
    "                 [--content FILE] [--ca FILE|DIR]",
    "Verifies PKCS #7 signed data given as Base64, PEM or DER (recognised\n"
    "by their content unless --format names one). No certificate needs to\n"
    "be loaded. The library's verdict is the first line; then each signer's\n"
    "subject, serial number and signing time. --content writes the signed\n"
    "content; --ca also checks each signer's chain to the given roots (the\n"
    "library checks signatures only). Exits 0 when everything holds.",
    {kPkcs7VerifyOptions},
    RunPkcs7Verify};

}  // namespace pyx
