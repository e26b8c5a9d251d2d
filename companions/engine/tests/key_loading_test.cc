// Loading certificates and keys: ordinals 207 and 9, and the identifier
// entries 4, 5 and 11.
#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <cstring>
#include <regex>
#include <string>

#include "certificates/certificate.h"
#include "core/core.h"
#include "core/errors.h"
#include "engine_test_support.h"
#include "entries/entries.h"
#include "keys/private_key.h"

namespace qor {
namespace {

using test::ErrorCode;
using test::Material;
using test::Member;
using test::RunCommand;
using test::SharedMaterial;
using test::ShellQuote;
using test::Show;
using test::TempDir;

// Loads through 207; empty text on failure.
std::string Load(const std::string& signCert, const std::string& signKey,
                 const std::string& kmCert, const std::string& kmKey,
                 const std::string& pwd) {
  const char* id = ordinal_207(signCert.c_str(), signKey.c_str(),
                               kmCert.c_str(), kmKey.c_str(), pwd.c_str());
  return id == nullptr ? std::string() : std::string(id);
}

std::string Load(const Material& m) {
  return Load(m.signCert, m.signKey, m.kmCert, m.kmKey, m.password);
}

// Expects 207 to fail with `code`, recorded for ordinal 67.
void ExpectLoadFails(const std::string& signCert, const std::string& signKey,
                     const std::string& kmCert, const std::string& kmKey,
                     const std::string& pwd, uint32_t code) {
  EXPECT_EQ(ordinal_207(signCert.c_str(), signKey.c_str(), kmCert.c_str(),
                        kmKey.c_str(), pwd.c_str()),
            nullptr);
  const char* last = ordinal_67();
  EXPECT_EQ(ErrorCode(last), code) << last;
}

// A signature made and checked with the loaded key proves the pair works.
void ExpectSigns(const std::string& id, const std::string& certBase64) {
  const char* s = ordinal_38("SignCert", "text", "SHA256", id.c_str());
  const std::string sig = Member(s, "generateSignatureData");
  ASSERT_FALSE(sig.empty()) << s;
  const char* v =
      ordinal_40("", sig.c_str(), "text", "SHA256", certBase64.c_str());
  EXPECT_EQ(Member(v, "verifySignatureDataEx"), "true") << v;
}

struct FormatCase {
  const char* name;
  const char* keygenArgs;
};

class EveryKeygenFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(EveryKeygenFormat, LoadsWithItsPasswordAndRefusesAWrongOne) {
  const Material& m = SharedMaterial(GetParam().keygenArgs);
  ASSERT_FALSE(m.folder.empty());
  const std::string id = Load(m);
  ASSERT_FALSE(id.empty()) << Show(ordinal_67());
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
  EXPECT_EQ(Member(ordinal_5(id.c_str()), "isLoadedCert"), "true");
  ExpectSigns(id, m.signCert);
  // The identity-check value travels with the key in every format.
  EXPECT_FALSE(
      Member(ordinal_12("SignCert", id.c_str(), "1"), "vidRandom").empty());
  EXPECT_EQ(Member(ordinal_4(id.c_str()), "initCert"), "true");

  if (std::string(GetParam().name) != "plain") {
    ExpectLoadFails(m.signCert, m.signKey, "", "", m.password + "x",
                    err::kWrongPassword);
    ExpectLoadFails(m.signCert, m.signKey, "", "", "", err::kWrongPassword);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, EveryKeygenFormat,
    testing::Values(
        FormatCase{"seed_pbe", ""}, FormatCase{"seed_cbc", "--format seed-cbc"},
        FormatCase{"pbes2_seed_sha1", "--format pbes2-seed --prf sha1"},
        FormatCase{"pbes2_seed_sha256", "--format pbes2-seed"},
        FormatCase{"pbes2_aes_sha1", "--format pbes2-aes --prf sha1"},
        FormatCase{"pbes2_aes_sha256", "--format pbes2-aes"},
        FormatCase{"plain", "--format plain"}),
    [](const testing::TestParamInfo<FormatCase>& p) {
      return std::string(p.param.name);
    });

// Keys encrypted by the openssl command line, an independent producer.
struct OpensslCase {
  const char* name;
  const char* pkcs8Args;
  uint32_t expectedCode;  // 0: loads
};

class OpensslEncryptedKeys : public testing::TestWithParam<OpensslCase> {};

TEST_P(OpensslEncryptedKeys, LoadOrAreRefusedAsUnsupported) {
  const Material& plain = SharedMaterial("--format plain");
  TempDir dir;
  const std::string pw = dir / "pw";
  test::WriteFile(pw, "secret pass\n");
  const std::string out = dir / "key.der";
  std::string err;
  ASSERT_EQ(RunCommand(ShellQuote(test::OpensslProgram()) +
                           " pkcs8 -topk8 -provider legacy -provider default "
                           "-inform DER -outform DER -in " +
                           ShellQuote(plain.signKeyPath) + " -out " +
                           ShellQuote(out) + " -passout file:" +
                           ShellQuote(pw) + " " + GetParam().pkcs8Args,
                       nullptr, &err),
            0)
      << err;
  const std::string key = test::Base64(test::ReadFile(out));
  if (GetParam().expectedCode != 0) {
    ExpectLoadFails(plain.signCert, key, "", "", "secret pass",
                    GetParam().expectedCode);
    return;
  }
  const std::string id = Load(plain.signCert, key, "", "", "secret pass");
  ASSERT_FALSE(id.empty()) << Show(ordinal_67());
  ExpectSigns(id, plain.signCert);
  ExpectLoadFails(plain.signCert, key, "", "", "secret pasS",
                  err::kWrongPassword);
  ordinal_4(id.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Producers, OpensslEncryptedKeys,
    testing::Values(
        OpensslCase{"pbes2_seed_sha1", "-v2 seed-cbc -v2prf hmacWithSHA1", 0},
        OpensslCase{"pbes2_seed_sha256", "-v2 seed-cbc -v2prf hmacWithSHA256",
                    0},
        OpensslCase{"pbes2_aes128_sha256",
                    "-v2 aes-128-cbc -v2prf hmacWithSHA256", 0},
        OpensslCase{"pbes2_aes256_sha1", "-v2 aes-256-cbc -v2prf hmacWithSHA1",
                    0},
        OpensslCase{"pbes2_des3", "-v2 des3", 0},
        OpensslCase{"pbes2_sha512", "-v2 aes-192-cbc -v2prf hmacWithSHA512", 0},
        OpensslCase{"pkcs12_pbe", "-v1 PBE-SHA1-3DES",
                    err::kKeyEncryptionUnsupported},
        OpensslCase{"scrypt", "-scrypt", err::kKeyEncryptionUnsupported},
        OpensslCase{"pbes2_camellia", "-v2 camellia-128-cbc",
                    err::kKeyEncryptionUnsupported}),
    [](const testing::TestParamInfo<OpensslCase>& p) {
      return std::string(p.param.name);
    });

TEST(KeyLoading, KeyOfAnotherCertificateIsRefused) {
  const Material& a = SharedMaterial();
  const Material& b = SharedMaterial("--format pbes2-aes");
  ExpectLoadFails(a.signCert, b.signKey, "", "", b.password, err::kKeyMismatch);
  // The key-management pair is checked the same way.
  ExpectLoadFails(a.signCert, a.signKey, a.kmCert, a.signKey, a.password,
                  err::kKeyMismatch);
  // The key-management key without its certificate cannot be checked at all.
  ExpectLoadFails(a.signCert, a.signKey, "", a.kmKey, a.password,
                  err::kCertificateInvalid);
}

// Eight zeroed bytes inside the ciphertext of a PBES2 key: CBC garbles one
// block and half of the next, deep inside the private exponent of a 2048-bit
// RSA key, while the padding at the end still decrypts and the DER parses.
std::string WithZeroedCiphertext(const std::string& keyDer) {
  const unsigned char* p =
      reinterpret_cast<const unsigned char*>(keyDer.data());
  UniquePtr<X509_SIG> sig(
      d2i_X509_SIG(nullptr, &p, static_cast<long>(keyDer.size())));
  if (!sig) {
    return {};
  }
  const ASN1_OCTET_STRING* encrypted = nullptr;
  X509_SIG_get0(sig.get(), nullptr, &encrypted);
  const std::string cipherText(
      reinterpret_cast<const char*>(ASN1_STRING_get0_data(encrypted)),
      static_cast<std::size_t>(ASN1_STRING_length(encrypted)));
  const std::size_t at = keyDer.find(cipherText);
  // Plain-text offset 400: past the modulus and exponent (about 300 bytes),
  // well before the end of the private exponent (about 555).
  constexpr std::size_t kOffset = 400;
  if (at == std::string::npos || cipherText.size() < kOffset + 8 + 32) {
    return {};
  }
  std::string damaged = keyDer;
  std::memset(damaged.data() + at + kOffset, 0, 8);
  return damaged;
}

TEST(KeyLoading, DamagedKeyThatStillMatchesItsCertificateIsRefused) {
  const Material& m = SharedMaterial("--format pbes2-aes");
  const std::string damaged = WithZeroedCiphertext(test::UnBase64(m.signKey));
  ASSERT_FALSE(damaged.empty());
  // The damage passes every check on the key file itself: it decrypts,
  // parses, and its public half is the certificate's.
  const std::string certDer = test::UnBase64(m.signCert);
  UniquePtr<X509> cert = ParseCertificateDer(ByteView(
      reinterpret_cast<const unsigned char*>(certDer.data()), certDer.size()));
  ASSERT_TRUE(cert);
  Expected<DecodedKey> decoded = DecodePrivateKey(
      ByteView(reinterpret_cast<const unsigned char*>(damaged.data()),
               damaged.size()),
      m.password);
  ASSERT_TRUE(decoded) << decoded.failure().message;
  ASSERT_EQ(EVP_PKEY_eq(X509_get0_pubkey(cert.get()), decoded->key.get()), 1);

  ExpectLoadFails(m.signCert, test::Base64(damaged), "", "", m.password,
                  err::kKeyMismatch);
  // The same check guards the key-management pair and the file entry.
  ExpectLoadFails(m.signCert, m.signKey, m.signCert, test::Base64(damaged),
                  m.password, err::kKeyMismatch);
  TempDir dir;
  const std::string keyPath = dir / "signPri.key";
  test::WriteFile(keyPath, damaged);
  EXPECT_EQ(ordinal_9(m.signCertPath.c_str(), keyPath.c_str(),
                      m.password.c_str()),
            nullptr);
  EXPECT_EQ(ErrorCode(ordinal_67()), err::kKeyMismatch) << ordinal_67();
  // The undamaged key still loads and signs.
  const std::string id = Load(m);
  ASSERT_FALSE(id.empty()) << Show(ordinal_67());
  ExpectSigns(id, m.signCert);
  ordinal_4(id.c_str());
}

TEST(KeyLoading, ExpiredCertificateNeedsOrdinal204) {
  const Material& m = SharedMaterial("--expired");
  ASSERT_EQ(Member(ordinal_204("N"), "allowExpiredCert"), "N");
  ExpectLoadFails(m.signCert, m.signKey, "", "", m.password,
                  err::kCertificateExpired);
  ASSERT_EQ(Member(ordinal_204("y"), "allowExpiredCert"), "Y");
  const std::string id = Load(m);
  EXPECT_FALSE(id.empty()) << Show(ordinal_67());
  ExpectSigns(id, m.signCert);
  ordinal_4(id.c_str());
  ordinal_204("n");
  ExpectLoadFails(m.signCert, m.signKey, "", "", m.password,
                  err::kCertificateExpired);
}

TEST(KeyLoading, UnknownAndDamagedInputs) {
  const Material& m = SharedMaterial();
  const Material& plain = SharedMaterial("--format plain");
  TempDir dir;
  std::string traditional;
  ASSERT_EQ(RunCommand(ShellQuote(test::OpensslProgram()) +
                           " rsa -traditional -inform DER -outform DER -in " +
                           ShellQuote(plain.signKeyPath),
                       &traditional),
            0);
  std::string truncated = test::UnBase64(m.signKey);
  truncated.resize(truncated.size() / 2);
  struct Case {
    const char* name;
    std::string cert;
    std::string key;
    uint32_t code;
  };
  const Case kCases[] = {
      {"certificate as key", m.signCert, m.signCert, err::kKeyFormatUnknown},
      {"PKCS #1 key", plain.signCert, test::Base64(traditional),
       err::kKeyFormatUnknown},
      {"random bytes", m.signCert, test::Base64(std::string(300, '\x5a')),
       err::kKeyFormatUnknown},
      {"truncated key", m.signCert, test::Base64(truncated),
       err::kKeyFormatUnknown},
      {"key not Base64", m.signCert, "!!!!", err::kInvalidBase64},
      {"certificate not Base64", "@@@@", m.signKey, err::kInvalidBase64},
      {"garbage certificate", test::Base64("not a certificate"), m.signKey,
       err::kCertificateInvalid},
      {"key as certificate", m.signKey, m.signKey, err::kCertificateInvalid},
      {"empty certificate", "", m.signKey, err::kInvalidArgument},
      {"empty key", m.signCert, "", err::kInvalidArgument},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ExpectLoadFails(c.cert, c.key, "", "", m.password, c.code);
  }
  EXPECT_EQ(ordinal_207(nullptr, m.signKey.c_str(), "", "", "x"), nullptr);
  EXPECT_EQ(ErrorCode(ordinal_67()), err::kInvalidArgument);
  EXPECT_EQ(ordinal_207(m.signCert.c_str(), m.signKey.c_str(), "", "", nullptr),
            nullptr);
  EXPECT_EQ(ErrorCode(ordinal_67()), err::kInvalidArgument);
}

TEST(KeyLoading, NullKeyManagementTextsReadAsEmpty) {
  const Material& m = SharedMaterial();
  const char* id = ordinal_207(m.signCert.c_str(), m.signKey.c_str(), nullptr,
                               nullptr, m.password.c_str());
  ASSERT_NE(id, nullptr) << Show(ordinal_67());
  // The next call replaces the answer: keep the identifier first.
  const std::string loaded = id;
  EXPECT_EQ(
      Member(ordinal_12("SignCert", loaded.c_str(), "0"), "encryptCertPEM"),
      "");
  ordinal_4(loaded.c_str());
}

TEST(KeyLoading, ArmouredKeyTextsLoad) {
  const Material& m = SharedMaterial();
  std::string wrapped;
  for (std::size_t i = 0; i < m.signKey.size(); i += 64) {
    wrapped += m.signKey.substr(i, 64) + "\r\n";
  }
  const std::string forms[] = {
      "-----BEGIN ENCRYPTED PRIVATE KEY-----" + m.signKey +
          "-----END ENCRYPTED PRIVATE KEY-----",
      "-----BEGIN ENCRYPTED PRIVATE KEY-----\r\n" + wrapped +
          "-----END ENCRYPTED PRIVATE KEY-----\r\n",
  };
  for (const std::string& key : forms) {
    const std::string id = Load(m.signCert, key, "", "", m.password);
    EXPECT_FALSE(id.empty()) << Show(ordinal_67());
    ordinal_4(id.c_str());
  }
}

TEST(KeyLoading, IdentifiersAreRandomAndReleasedOneByOne) {
  const Material& m = SharedMaterial();
  const std::string first = Load(m);
  const std::string second = Load(m);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  EXPECT_EQ(Member(ordinal_4(first.c_str()), "initCert"), "true");
  EXPECT_EQ(ErrorCode(ordinal_5(first.c_str())), err::kCertIdUnknown);
  EXPECT_EQ(Member(ordinal_5(second.c_str()), "isLoadedCert"), "true");
  EXPECT_EQ(ErrorCode(ordinal_4(first.c_str())), err::kCertIdUnknown);
  EXPECT_EQ(Member(ordinal_11(second.c_str()), "releaseCert"), "true");
  EXPECT_EQ(ErrorCode(ordinal_11(second.c_str())), err::kCertIdUnknown);
  EXPECT_EQ(ErrorCode(ordinal_5(second.c_str())), err::kCertIdUnknown);
  // An identifier is only ever what 207 handed out.
  EXPECT_EQ(ErrorCode(ordinal_5(second.substr(0, 31).c_str())),
            err::kCertIdUnknown);
  EXPECT_EQ(ErrorCode(ordinal_5("")), err::kInvalidArgument);
  EXPECT_EQ(ErrorCode(ordinal_5(nullptr)), err::kInvalidArgument);
}

TEST(KeyLoading, SignCertificateOutlivesItsRelease) {
  const Material& m = SharedMaterial();
  const std::string id = Load(m);
  ASSERT_FALSE(id.empty());
  X509* borrowed = LoadedSignCert(id);
  ASSERT_NE(borrowed, nullptr);
  X509* cert = AcquireSignCert(id);
  ASSERT_NE(cert, nullptr);
  // The owned reference is the loaded certificate itself, not a copy.
  EXPECT_EQ(cert, borrowed);
  ordinal_4(id.c_str());
  EXPECT_EQ(LoadedSignCert(id), nullptr);
  EXPECT_EQ(AcquireSignCert(id), nullptr);
  // Still usable after the identifier is gone (a use after free otherwise,
  // which the sanitizer build reports).
  EXPECT_GT(i2d_X509(cert, nullptr), 0);
  X509_free(cert);
}

TEST(KeyLoadingFromFiles, Ordinal9ReadsDerAndPemFiles) {
  const Material& m = SharedMaterial();
  const char* id = ordinal_9(m.signCertPath.c_str(), m.signKeyPath.c_str(),
                             m.password.c_str());
  ASSERT_NE(id, nullptr) << Show(ordinal_67());
  const std::string loaded = id;
  ExpectSigns(loaded, m.signCert);
  EXPECT_EQ(Member(ordinal_11(loaded.c_str()), "releaseCert"), "true");

  TempDir dir;
  const std::string certPem = test::CertPem(m, dir.path());
  const std::string keyPem = dir / "key.pem";
  test::WriteFile(keyPem, "-----BEGIN ENCRYPTED PRIVATE KEY-----\n" +
                              m.signKey +
                              "\n-----END ENCRYPTED PRIVATE KEY-----\n");
  id = ordinal_9(certPem.c_str(), keyPem.c_str(), m.password.c_str());
  ASSERT_NE(id, nullptr) << Show(ordinal_67());
  ordinal_11(std::string(id).c_str());
}

TEST(KeyLoadingFromFiles, Ordinal9Failures) {
  const Material& m = SharedMaterial();
  TempDir dir;
  const std::string missing = dir / "missing.der";
  const std::string fifo = dir / "fifo.key";  // no writer ever comes
  // Windows has no FIFOs among its files: there the FIFO cases are left out.
  const bool haveFifo = test::MakeFifo(fifo);
  struct Case {
    const char* name;
    std::string cert;
    std::string key;
    std::string password;
    uint32_t code;
  };
  const Case kCases[] = {
      {"missing certificate", missing, m.signKeyPath, m.password,
       err::kSourceFileUnreadable},
      {"missing key", m.signCertPath, missing, m.password,
       err::kSourceFileUnreadable},
      {"folder as key", m.signCertPath, dir.path(), m.password,
       err::kSourceFileUnreadable},
      {"FIFO as key", m.signCertPath, fifo, m.password,
       err::kSourceFileUnreadable},
      {"FIFO as certificate", fifo, m.signKeyPath, m.password,
       err::kSourceFileUnreadable},
      {"wrong password", m.signCertPath, m.signKeyPath, "nope",
       err::kWrongPassword},
      {"key as certificate", m.signKeyPath, m.signKeyPath, m.password,
       err::kCertificateInvalid},
      {"empty path", "", m.signKeyPath, m.password, err::kInvalidArgument},
  };
  // An open that blocks ends the test binary instead of hanging it.
  test::Watchdog watchdog(60);
  for (const Case& c : kCases) {
    if (!haveFifo && (c.cert == fifo || c.key == fifo)) {
      continue;
    }
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ordinal_9(c.cert.c_str(), c.key.c_str(), c.password.c_str()),
              nullptr);
    EXPECT_EQ(ErrorCode(ordinal_67()), c.code) << ordinal_67();
  }
}

}  // namespace
}  // namespace qor
