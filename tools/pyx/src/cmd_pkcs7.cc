// pyx pkcs7-sign, pyx pkcs7-verify: PKCS #7 signed data.
#include <string>

#include "cert_source.h"
#include "command.h"
#include "failure.h"
#include "io.h"
#include "library.h"
#include "text_codec.h"

namespace pyx {
namespace {

constexpr OptionDef kPkcs7SignOptions[] = {
    kTextOption,
    kInOption,
    {"out", "FILE", "write the signed data to FILE"},
    {"pem", "", "armour the output as PEM (-----BEGIN PKCS7-----)"},
    {"der", "", "write binary DER (with --out)"},
};

constexpr OptionDef kPkcs7VerifyOptions[] = {
    kTextOption,
    kInOption,
};

void RunPkcs7Sign(const Args& args, Output& out) {
  if (!HasCertSource(args)) {
    UsageError("name the certificate with --cert and --key, or use --dialog");
  }
  if (args.Has("pem") && args.Has("der")) {
    UsageError("--pem and --der exclude each other");
  }
  if (args.Has("der") && !args.Has("out")) {
    UsageError("--der needs --out FILE");
  }
  const std::string data = ReadInput(args);
  if (data.find('\0') != std::string::npos) {
    UsageError("the data holds a NUL byte, which the library cannot sign");
  }
  LoadCertificate(args);
  LibText signedData(GeneratePKCS7Signature(data.c_str()));
  if (!signedData) {
    ThrowLastError("PKCS #7 signing failed");
  }
  const std::string b64 = Str(signedData);
  const std::optional<std::string> file = args.Get("out");
  if (args.Has("der")) {
    const std::optional<std::string> der = Base64Decode(b64);
    if (!der) {
      LocalError("the Engine's signed data is not Base64");
    }
    WriteFile(*file, *der);
    out.Field("signedDataFile", *file);
    return;
  }
  const std::string text = args.Has("pem") ? PemArmour(b64, "PKCS7") : b64;
  if (file) {
    WriteFile(*file, args.Has("pem") ? text : text + "\n");
    out.Field("signedDataFile", *file);
    return;
  }
  if (args.Has("pem") && !out.json()) {
    WriteAll(OutputFd(), text);
    return;
  }
  out.Primary("signedData", text);
}

void RunPkcs7Verify(const Args& args, Output& out) {
  std::string data = ReadInput(args);
  // PEM and Base64 go as they are; anything else is taken as DER.
  if (data.find("-----BEGIN") == std::string::npos && !Base64Decode(data)) {
    data = Base64Encode(data);
  }
  const int32_t rc = VerifyPKCS7Signature(data.c_str());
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
    "[--out FILE] [--pem | --der]",
    "Makes PKCS #7 signed data of the text with the loaded certificate and\n"
    "prints it in Base64 (or PEM, or writes DER to a file).",
    {kCertSourceOptions, kPkcs7SignOptions},
    RunPkcs7Sign};

const Command kPkcs7VerifyCommand{
    "pkcs7-verify",
    "verify PKCS #7 signed data",
    "pyx pkcs7-verify [--text DATA | --in FILE]",
    "Verifies PKCS #7 signed data given as Base64, PEM or DER. No\n"
    "certificate needs to be loaded. Exits 0 when it is valid.",
    {kPkcs7VerifyOptions},
    RunPkcs7Verify};

}  // namespace pyx
