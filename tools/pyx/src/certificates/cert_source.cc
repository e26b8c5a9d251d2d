#include "certificates/cert_source.h"

#include <string.h>

#include "base/wipe.h"
#include "certificates/cert_store.h"
#include "certificates/key_protection.h"
#include "cli/failure.h"
#include "config/config_place.h"
#include "data/file_io.h"
#include "library/library.h"
#include "text/printable_text.h"
#include "text/text_codec.h"

namespace pyx {

// A certificate without its key does not count, so "cert" alone gives false.
bool HasCertSource(const Args& args) {
  return args.Has("dialog") || args.Has("key") || args.Has("select");
}

std::string CertFileText(const std::string& bytes) {
  // The marker may stand anywhere, so PEM with text before it is also kept as it is.
  if (bytes.find("-----BEGIN") != std::string::npos) {
    return bytes;
  }
  return Base64Encode(bytes);
}

namespace {

// Reads a key file into wiped storage; `plain` tells whether it is stored
// unencrypted.
wendrel::base::SecretText KeyFileText(const std::string& path,
                                      bool* plain = nullptr) {
  std::string bytes = ReadMaterialFile(path);
  wendrel::base::SecretText text(CertFileText(bytes));
  if (plain != nullptr) {
    *plain = IsPlainPrivateKey(bytes);
  }
  wendrel::base::WipeBytes(bytes.data(), bytes.size());
  return text;
}

// The library refuses an empty password before the Engine sees the key,
// and the Engine does not use one for a key stored in the clear. This text
// stands in for the password nobody set; it guards nothing.
constexpr char kNoPassword[] = "(unencrypted key)";

wendrel::base::SecretText KeyPassword(const Args& args,
                                      const std::string& prompt) {
  try {
    return ReadPassword(args, prompt);
  } catch (const Failure& f) {
    if (f.exitStatus() != kExitUsage) {
      throw;
    }
    throw Failure(kExitUsage, std::string("the key is encrypted: ") + f.what());
  }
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
  bool plainKey = false;
  const wendrel::base::SecretText key = KeyFileText(keyPath, &plainKey);
  const std::string kmCert =
      kmCertPath ? CertFileText(ReadMaterialFile(*kmCertPath)) : std::string();
  bool plainKmKey = true;
  const wendrel::base::SecretText kmKey =
      kmKeyPath ? KeyFileText(*kmKeyPath, &plainKmKey)
                : wendrel::base::SecretText();
  plainKey = plainKey && plainKmKey;
  const bool passwordGiven =
      args.Has("password-file") || args.Has("password-fd");
  const wendrel::base::SecretText password =
      plainKey && !passwordGiven ? wendrel::base::SecretText(kNoPassword)
                                 : KeyPassword(args, prompt);
  LibText id(LoadUserKeyCert(cert.c_str(), key.c_str(), kmCert.c_str(),
                             kmKey.c_str(), password.c_str()));
  if (!id) {
    ThrowLastError("cannot load the certificate");
  }
  return Str(id);
}

}  // namespace pyx
