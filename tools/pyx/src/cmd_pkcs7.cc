// pyx pkcs7-sign, pyx pkcs7-verify: PKCS #7 signed data.
#include <string>

#include "cert_source.h"
#include "data_format.h"
#include "command.h"
#include "failure.h"
#include "io.h"
#include "library.h"
#include "text_codec.h"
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
};

// --pem and --der came before --format and stay as its short forms.
DataFormat Pkcs7Format(const Args& args) {
  // Each Has counts as 0 or 1, so the sum is the number of format options given. Even --pem with
  // --format pem makes 2 and is refused, although the two agree.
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
  // Here either --format was given or no format option at all; Base64 is the default handed on for
  // the second case.
  return FormatOf(args, DataFormat::kBase64);
}

void RunPkcs7Sign(const Args& args, Output& out) {
  if (!HasCertSource(args)) {
    UsageError("name the certificate with --cert and --key, --select or --dialog");
  }
  // The format and the data are settled before the certificate is loaded, so a clash such as --pem
  // with --der fails first.
  const DataFormat format = Pkcs7Format(args);
  const std::string data = TextData(args);
  LoadCertificate(args);
  LibText signedData;
  {
    // This object must live through the signing call. The block also keeps it alive while a
    // failure is reported, and ends it before the result is written.
    ExactBytesInput exact;
    signedData.reset(GeneratePKCS7Signature(data.c_str()));
    if (!signedData) {
      ThrowLastError("PKCS #7 signing failed");
    }
  }
  // The signed data goes on in the library's text form together with the wanted format. The last
  // two names are the output fields, one for printed data and one for the path of a file.
  WriteResult(args, out, Str(signedData), format, "PKCS7", "signedData",
              "signedDataFile");
}

// Needs no certificate options: the signed data is the only thing passed to the library, so
// nothing is loaded first.
void RunPkcs7Verify(const Args& args, Output& out) {
  // Base64, PEM and DER input are all brought to Base64 here, because the verify call takes a C
  // string and raw DER can hold NUL bytes.
  const std::string data = ToBase64(ReadInput(args), args, "signed data");
  const int32_t rc = VerifyPKCS7Signature(data.c_str());
  // Zero is the only success; another code ends the command here with an error that carries it.
  if (rc != 0) {
    ThrowCode("the signed data is not valid", rc);
  }
  out.Bool("valid", true);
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
    "pyx pkcs7-verify [--text DATA | --in FILE] [--format base64|raw|pem]",
    "Verifies PKCS #7 signed data given as Base64, PEM or DER (recognised\n"
    "by their content unless --format names one). No certificate needs to\n"
    "be loaded. Exits 0 when it is valid.",
    {kPkcs7VerifyOptions},
    RunPkcs7Verify};

}  // namespace pyx
