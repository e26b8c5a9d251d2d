// npki-keygen: writes test key material in the layout of the certificate
// stores. See --help and the Engine's README.
#include <openssl/rand.h>

#include <cstdio>
#include <string>

#include "certificates/certificate.h"
#include "core/core.h"
#include "keygen_certs.h"
#include "keygen_files.h"
#include "keygen_main.h"
#include "keygen_options.h"
#include "keys/private_key.h"
#include "system/system_files.h"

namespace qor::keygen {
namespace {

// Lets a suffix be added to the folder's own name: "store/" plus "-ca" would lie inside the store,
// "store-ca" lies beside it. A lone "/" is kept, so a root path does not become empty.
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path;
}

// The folder name of a subject, as the stores spell it:
// "cn=...,ou=...,o=...,c=KR". A path separator cannot be part of a name.
std::string SubjectFolder(const Options& o) {
  std::string name = "cn=" + o.cn;
  for (const std::string& ou : o.ou) {
    name += ",ou=" + ou;
  }
  name += ",o=" + o.o + ",c=" + o.c;
  // Runs over the finished name, so it covers each value from the options: a common name "a/b"
  // gives "cn=a_b" and not one more folder level.
  for (char& ch : name) {
    if (ch == '/' || sys::IsPathSeparator(ch)) {
      ch = '_';
    }
  }
  return name;
}

// Names the store folder after the certificate in use rather than the options, because a reused CA
// may have another organisation than --ca-o says. The organisation is tried first, then the common
// name; an absent or empty one falls through to the next, and "CA" is the last resort.
std::string IssuerFolder(const X509* caCert) {
  const X509_NAME* name = X509_get_subject_name(caCert);
  for (int nid : {NID_organizationName, NID_commonName}) {
    // Searching from -1 finds the first entry of that kind; a negative result means there is none.
    const int i = X509_NAME_get_index_by_NID(name, nid, -1);
    if (i < 0) {
      continue;
    }
    const ASN1_STRING* s =
        X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i));
    std::string text(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                     static_cast<std::size_t>(ASN1_STRING_length(s)));
    for (char& ch : text) {
      if (ch == '/' || sys::IsPathSeparator(ch)) {
        ch = '_';
      }
    }
    if (!text.empty()) {
      return text;
    }
  }
  return "CA";
}

uint64_t RandomSerial() {
  uint64_t serial = 0;
  if (RAND_bytes_ex(LibraryContext(), reinterpret_cast<unsigned char*>(&serial),
                    sizeof serial, 0) != 1) {
    return 1000;
  }
  // Positive, leaves room for the key-management serial after it.
  return (serial >> 2) + 2;
}

// Makes one fresh key with its certificate and writes both. Everything that can fail in memory,
// from key generation to encryption, comes before the first write, so such a failure leaves the
// folder's files as they were.
Status WritePair(const std::string& folder, const char* certName,
                 const char* keyName, const Authority& ca,
                 const Options& options, const SecureBytes& password,
                 Usage usage, uint64_t serial) {
  Expected<UniquePtr<EVP_PKEY>> key = GenerateRsaKey(options.bits);
  if (!key) {
    return key.TakeFailure();
  }
  Expected<UniquePtr<X509>> cert =
      IssueUserCertificate(ca, key->get(), options, usage, serial);
  if (!cert) {
    return cert.TakeFailure();
  }
  // The identity-check random value kept with the key.
  unsigned char vid[20];
  if (RAND_bytes_ex(LibraryContext(), vid, sizeof vid, 0) != 1) {
    return Fail(err::kInternal, "the random generator failed");
  }
  // The password has no terminating NUL, so its length is passed along. It is empty for the plain
  // format.
  Expected<SecureBytes> keyDer = EncodePrivateKey(
      key->get(), ByteView(vid, sizeof vid),
      std::string_view(reinterpret_cast<const char*>(password.data()),
                       password.size()),
      options.protection);
  if (!keyDer) {
    return keyDer.TakeFailure();
  }
  if (Status s = WriteNewFile(folder + "/" + certName,
                              CertificateDer(cert->get()), 0644);
      !s) {
    return s;
  }
  return WriteNewFile(folder + "/" + keyName, *keyDer, 0600);
}

}  // namespace

// Order matters here: the options decide whether a password is needed, the CA has to be loaded
// before the store folder can be named, and the folder must exist before the pairs are written.
// Returns 2 for a usage error or an empty password, 1 when a later step fails, and 0 on success or
// --help.
int Run(int argc, char** argv) {
  Options options;
  bool help = false;
  std::string error;
  if (!ParseOptions(argc, argv, options, help, error)) {
    std::fprintf(stderr, "npki-keygen: %s\nTry npki-keygen --help.\n",
                 error.c_str());
    return 2;
  }
  if (help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  SecureBytes password;
  // The plain format skips this, so it does not wait on standard input.
  if (options.protection.scheme != KeyProtection::kPlain) {
    Expected<SecureBytes> read = ReadPassword(options.passwordFile);
    if (!read) {
      std::fprintf(stderr, "npki-keygen: %s\n", read.failure().message.c_str());
      return 1;
    }
    password = std::move(*read);
    if (password.empty()) {
      std::fputs("npki-keygen: the password is empty\n", stderr);
      return 2;
    }
  }
  // The authority's private key never lies among the user's files: by
  // default it lives in a folder beside the user's folder (or beside the
  // certificate store), which the store's listing does not look into.
  std::string caDir = options.caDir;
  if (caDir.empty()) {
    // With --npki /h/NPKI/ and the default organisation this gives /h/NPKI-ca/WendrelTestCA; with
    // --out keys it gives keys-ca. The organisation comes from the options because no CA
    // certificate has been read yet.
    caDir = options.outDir.empty()
                ? WithoutTrailingSlash(options.npkiDir) + "-ca/" + options.caO
                : WithoutTrailingSlash(options.outDir) + "-ca";
  }
  bool created = false;
  Expected<Authority> ca = LoadOrCreateAuthority(caDir, options, created);
  if (!ca) {
    std::fprintf(stderr, "npki-keygen: %s\n", ca.failure().message.c_str());
    return 1;
  }
  const std::string folder = options.outDir.empty()
                                 ? options.npkiDir + "/" +
                                       IssuerFolder(ca->cert.get()) + "/USER/" +
                                       SubjectFolder(options)
                                 : options.outDir;
  const uint64_t serial = options.serial ? *options.serial : RandomSerial();
  Status s = MakeFolders(folder);
  // The status carries the first failure through to the end: each later step runs only while it is
  // good, and the message is printed in one place.
  if (s) {
    s = WritePair(folder, "signCert.der", "signPri.key", *ca, options, password,
                  Usage::kSigning, serial);
  }
  if (s && options.km) {
    // The next serial number keeps the two certificates of one CA apart.
    s = WritePair(folder, "kmCert.der", "kmPri.key", *ca, options, password,
                  Usage::kKeyManagement, serial + 1);
  }
  if (!s) {
    std::fprintf(stderr, "npki-keygen: %s\n", s.failure().message.c_str());
    return 1;
  }
  // On success the folder is the sole output on standard output; errors go to standard error, so a
  // script can capture the path.
  std::printf("%s\n", folder.c_str());
  return 0;
}

}  // namespace qor::keygen
