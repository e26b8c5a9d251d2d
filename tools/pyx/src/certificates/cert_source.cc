#include "cert_source.h"

#include <string.h>

#include "cert_store.h"
#include "config_place.h"
#include "failure.h"
#include "file_io.h"
#include "library.h"
#include "printable_text.h"
#include "secret.h"
#include "text_codec.h"
#include "wipe.h"

namespace pyx {

bool HasCertSource(const Args& args) {
  return args.Has("dialog") || args.Has("key") || args.Has("select");
}

std::string CertFileText(const std::string& bytes) {
  if (bytes.find("-----BEGIN") != std::string::npos) {
    return bytes;
  }
  return Base64Encode(bytes);
}

namespace {

// Reads a key file into wiped storage.
Secret KeyFileText(const std::string& path) {
  std::string bytes = ReadMaterialFile(path);
  Secret text(CertFileText(bytes));
  WipeBytes(bytes.data(), bytes.size());
  return text;
}

}  // namespace

std::string LoadCertificate(const Args& args) {
  if (args.Has("allow-expired")) {
    LibText answer(AllowExpiredCert("Y"));
  }
  if (const std::optional<std::string> policy = args.Get("policy-file")) {
    UsePolicyPlace(PlaceFromFile(*policy, "policy"));
    if (const uint32_t rc = LoadPolicyFile(); rc != 0) {
      ThrowCode("cannot load the policy file", static_cast<int32_t>(rc));
    }
  }
  if (args.Has("dialog")) {
    if (args.Has("cert") || args.Has("key") || args.Has("select")) {
      UsageError(
          "--dialog chooses the certificate; drop --cert, --key and --select");
    }
    LibText id(LoadUserKeyCertDlg());
    if (!id) {
      ThrowLastError("no certificate chosen");
    }
    return Str(id);
  }
  std::string certPath;
  std::string keyPath;
  std::string prompt = "Password for the key: ";
  if (const std::optional<std::string> selector = args.Get("select")) {
    if (args.Has("cert") || args.Has("key")) {
      UsageError("--select chooses the certificate; drop --cert and --key");
    }
    const std::vector<StoreEntry> entries = ListStore();
    const StoreEntry& chosen = SelectEntry(entries, *selector);
    certPath = chosen.certPath;
    keyPath = chosen.keyPath;
    prompt = "Password for " + PrintableText(chosen.subject) + ": ";
  } else {
    certPath = args.Require("cert");
    keyPath = args.Require("key");
  }
  const std::optional<std::string> kmCertPath = args.Get("km-cert");
  const std::optional<std::string> kmKeyPath = args.Get("km-key");
  if (kmCertPath.has_value() != kmKeyPath.has_value()) {
    UsageError("--km-cert and --km-key go together");
  }
  const std::string cert = CertFileText(ReadMaterialFile(certPath));
  const Secret key = KeyFileText(keyPath);
  const std::string kmCert =
      kmCertPath ? CertFileText(ReadMaterialFile(*kmCertPath)) : std::string();
  const Secret kmKey = kmKeyPath ? KeyFileText(*kmKeyPath) : Secret();
  const Secret password = ReadPassword(args, prompt);
  LibText id(LoadUserKeyCert(cert.c_str(), key.c_str(), kmCert.c_str(),
                             kmKey.c_str(), password.c_str()));
  if (!id) {
    ThrowLastError("cannot load the certificate");
  }
  return Str(id);
}

}  // namespace pyx
