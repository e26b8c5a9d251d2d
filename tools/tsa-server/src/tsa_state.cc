/*
 * Keeps one test identity on disk: under a folder lock, LoadOrCreateIdentity creates the three PEM
 * files when one is missing, then reads them back in either case. Create generates both keys, has
 * the CA sign the TSA certificate and writes the results through WritePem. The CA key is never
 * written, so that CA cannot issue again after Create returns, and a missing file means a whole
 * new identity.
 */
#include "tsa_state.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <cstring>

#include "state_files.h"

namespace tsa {
namespace {

constexpr char kCaFile[] = "tsa-ca.pem";
constexpr char kCertFile[] = "tsa-cert.pem";
constexpr char kKeyFile[] = "tsa-key.pem";

constexpr long kHour = 3600;
// Ten of these make 315,360,000 seconds, which still fits a 32-bit long.
constexpr long kYear = 365 * 24 * kHour;

// Reports the oldest queued OpenSSL error and drops the rest, so that they do not turn up in a
// later message.
std::string OpenSslError(const std::string& what) {
  std::string text = what;
  if (unsigned long e = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(e, buffer, sizeof buffer);
    text += ": ";
    text += buffer;
  }
  ERR_clear_error();
  return text;
}

// The value uses the syntax of OpenSSL configuration files. The context names issuer and subject
// because the key identifiers are derived from them.
bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  UniquePtr<X509_EXTENSION> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

bool RandomSerial(X509* cert) {
  UniquePtr<BIGNUM> serial(BN_new());
  // 63 random bits, top bit clear so that the DER integer stays positive.
  if (!serial ||
      BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1) {
    return false;
  }
  return BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert)) !=
         nullptr;
}

// Makes a version 3 certificate (stored as 2) for key, signed with issuerKey. With a null issuer
// the certificate names itself as issuer, so issuerKey must then be the same key.
UniquePtr<X509> MakeCert(EVP_PKEY* key, const char* commonName, X509* issuer,
                         EVP_PKEY* issuerKey, long lifetime, bool isCa) {
  UniquePtr<X509> cert(X509_new());
  // notBefore lies an hour back, so that a client whose clock runs slightly slow still accepts a
  // new certificate.
  if (!cert || X509_set_version(cert.get(), 2) != 1 ||
      !RandomSerial(cert.get()) ||
      X509_gmtime_adj(X509_getm_notBefore(cert.get()), -kHour) == nullptr ||
      X509_gmtime_adj(X509_getm_notAfter(cert.get()), lifetime) == nullptr ||
      X509_set_pubkey(cert.get(), key) != 1) {
    return nullptr;
  }
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(
      name, "O", MBSTRING_ASC,
      reinterpret_cast<const unsigned char*>("tsa-server test"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName),
                             -1, -1, 0);
  X509* signer = issuer != nullptr ? issuer : cert.get();
  if (X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) != 1) {
    return nullptr;
  }
  // The subject key identifier is a hash of the public key, so the key must be set by now. The CA
  // needs one because "keyid:always" below copies it from the issuer and fails without it.
  bool ok =
      AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (isCa) {
    ok = ok &&
         AddExtension(cert.get(), signer, NID_basic_constraints,
                      "critical,CA:TRUE") &&
         AddExtension(cert.get(), signer, NID_key_usage,
                      "critical,keyCertSign,cRLSign");
  } else {
    ok = ok &&
         AddExtension(cert.get(), signer, NID_authority_key_identifier,
                      "keyid:always") &&
         AddExtension(cert.get(), signer, NID_basic_constraints,
                      "critical,CA:FALSE") &&
         AddExtension(cert.get(), signer, NID_key_usage,
                      "critical,digitalSignature") &&
         AddExtension(cert.get(), signer, NID_ext_key_usage,
                      "critical,timeStamping");
  }
  // Signing comes last because the signature covers the names, dates and extensions.
  if (!ok || X509_sign(cert.get(), issuerKey, EVP_sha256()) <= 0) {
    return nullptr;
  }
  return cert;
}

// The PEM text goes to memory first (secure memory for a key, wiped when
// freed) and then into the file in one write through a rename.
bool WritePem(const std::string& path, bool secret, bool (*write)(BIO*, void*),
              void* object) {
  UniquePtr<BIO> bio(BIO_new(secret ? BIO_s_secmem() : BIO_s_mem()));
  if (!bio || !write(bio.get(), object)) {
    return false;
  }
  char* data = nullptr;
  // data points into the BIO's own buffer, so bio has to live until the file is written.
  const long size = BIO_get_mem_data(bio.get(), &data);
  return size > 0 &&
         WriteFileAtomically(
             path, std::string_view(data, static_cast<std::size_t>(size)),
             secret);
}

bool WriteCert(BIO* bio, void* cert) {
  return PEM_write_bio_X509(bio, static_cast<X509*>(cert)) == 1;
}

// No cipher is given, so the key is stored unencrypted and loads without a passphrase; access
// rests on the file mode that WritePem asks for with secret.
bool WriteKey(BIO* bio, void* key) {
  return PEM_write_bio_PrivateKey(bio, static_cast<EVP_PKEY*>(key), nullptr,
                                  nullptr, 0, nullptr, nullptr) == 1;
}

bool Create(const std::string& base, std::string* error) {
  UniquePtr<EVP_PKEY> caKey(EVP_RSA_gen(2048));
  UniquePtr<EVP_PKEY> tsaKey(EVP_RSA_gen(2048));
  if (!caKey || !tsaKey) {
    *error = OpenSslError("key generation failed");
    return false;
  }
  UniquePtr<X509> ca = MakeCert(caKey.get(), "Test TSA CA", nullptr,
                                caKey.get(), 10 * kYear, true);
  UniquePtr<X509> cert = ca ? MakeCert(tsaKey.get(), "Test TSA", ca.get(),
                                       caKey.get(), 5 * kYear, false)
                            : nullptr;
  if (!cert) {
    *error = OpenSslError("certificate creation failed");
    return false;
  }
  // The key goes first: a folder with certificates but no key is
  // recreated on the next start.
  if (!WritePem(base + kKeyFile, true, WriteKey, tsaKey.get()) ||
      !WritePem(base + kCertFile, false, WriteCert, cert.get()) ||
      !WritePem(base + kCaFile, false, WriteCert, ca.get())) {
    *error =
        "cannot write the TSA files in " + base + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

UniquePtr<X509> ReadCert(const std::string& path) {
  UniquePtr<BIO> bio(BIO_new_file(path.c_str(), "rb"));
  return UniquePtr<X509>(
      bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

}  // namespace

bool LoadOrCreateIdentity(const std::string& folder, TsaIdentity* identity,
                          std::string* error) {
  if (folder.empty() || !MakeStateFolder(folder)) {
    *error = "cannot create the state folder " + folder;
    return false;
  }
  const std::string base = folder.back() == '/' ? folder : folder + "/";
  // Taken before the files are looked for: a second server started at the same time waits here,
  // then finds the files and loads them. It is held until return, so reading is covered too.
  const StateLockHolder lock = LockStateFile(base + ".lock");
  if (!lock) {
    *error = "cannot lock the state folder " + folder;
    return false;
  }
  if (!(IsRegularFile(base + kCaFile) && IsRegularFile(base + kCertFile) &&
        IsRegularFile(base + kKeyFile)) &&
      !Create(base, error)) {
    return false;
  }
  // From here on a failure can leave identity partly filled, so the caller must not use it after
  // false.
  identity->ca = ReadCert(base + kCaFile);
  identity->cert = ReadCert(base + kCertFile);
  UniquePtr<BIO> bio(BIO_new_file((base + kKeyFile).c_str(), "rb"));
  identity->key.reset(
      bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
          : nullptr);
  if (!identity->ca || !identity->cert || !identity->key) {
    *error = OpenSslError("cannot read the TSA files in " + folder);
    return false;
  }
  // Catches a key file that comes from another identity before it is used for signing.
  if (X509_check_private_key(identity->cert.get(), identity->key.get()) != 1) {
    *error = OpenSslError(std::string(kKeyFile) + " does not belong to " +
                          kCertFile);
    return false;
  }
  return true;
}

}  // namespace tsa
