// Loading the user's certificate and key from texts through the library
// into the real Engine: every key format npki-keygen writes, bare Base64 and
// PEM armour, a wrong password, a key of another certificate, and expired
// certificates with and without the allow-expired setting.
#include <ostream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace wendrel::e2e {
namespace {

struct KeyFormat {
  const char* name;
  const char* arguments;  // npki-keygen's, besides --no-km
  const char* keyLabel;   // the private key's PEM label
  bool encrypted;
};

void PrintTo(const KeyFormat& format, std::ostream* os) { *os << format.name; }

const KeyFormat kKeyFormats[] = {
    {"SeedPbe", "--format seed-pbe", "ENCRYPTED PRIVATE KEY", true},
    {"SeedCbc", "--format seed-cbc", "ENCRYPTED PRIVATE KEY", true},
    {"Pbes2SeedSha1", "--format pbes2-seed --prf sha1", "ENCRYPTED PRIVATE KEY",
     true},
    {"Pbes2SeedSha256", "--format pbes2-seed --prf sha256",
     "ENCRYPTED PRIVATE KEY", true},
    {"Pbes2AesSha1", "--format pbes2-aes --prf sha1", "ENCRYPTED PRIVATE KEY",
     true},
    {"Pbes2AesSha256", "--format pbes2-aes --prf sha256",
     "ENCRYPTED PRIVATE KEY", true},
    {"Plain", "--format plain", "PRIVATE KEY", false},
};

// How the certificate and key texts are written.
struct Armour {
  const char* name;
  bool pem;
  const char* eol;
};

const Armour kArmours[] = {
    {"Base64", false, ""},
    {"PemLf", true, "\n"},
    {"PemCrLf", true, "\r\n"},
};

class KeyFormatTest : public E2eTest,
                      public ::testing::WithParamInterface<KeyFormat> {};

TEST_P(KeyFormatTest, LoadsInEveryArmourAndSignsWithTheKey) {
  const KeyFormat& format = GetParam();
  const Material& material =
      MaterialFor(std::string(format.arguments) + " --no-km");
  ASSERT_FALSE(material.signCert.empty());
  for (const Armour& armour : kArmours) {
    SCOPED_TRACE(armour.name);
    const std::string cert =
        armour.pem ? Pem("CERTIFICATE", material.signCert, armour.eol)
                   : Base64(material.signCert);
    const std::string key =
        armour.pem ? Pem(format.keyLabel, material.signKey, armour.eol)
                   : Base64(material.signKey);
    const std::string id = Take(api.LoadUserKeyCert(
        cert.c_str(), key.c_str(), "", "", material.password.c_str()));
    ASSERT_FALSE(id.empty()) << LastError();
    EXPECT_EQ(api.IsLoadedCertID(id.c_str()), 1);
    EXPECT_EQ(Take(api.GetLoadedCertID()), id);
    EXPECT_EQ(Take(api.GetCertUserSign()), Base64(material.signCert));
    // The key that was read is the certificate's: openssl accepts what it
    // signs under the certificate's public key.
    const std::string text = "loaded with " + std::string(armour.name);
    const std::string signature =
        Take(api.GenerateDigitalSignature("SHA256", text.c_str()));
    ASSERT_FALSE(signature.empty()) << LastError();
    const std::string dir = NewFolder("load");
    WriteFile(dir + "/text", text);
    WriteFile(dir + "/signature", UnBase64(signature));
    CommandResult verified =
        Shell(Openssl() + " dgst -sha256 -verify " +
              Quote(material.publicKeyPath) + " -signature " +
              Quote(dir + "/signature") + " " + Quote(dir + "/text"));
    EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
    api.UnloadUserKeyCert();
    EXPECT_EQ(api.IsLoadedCertID(id.c_str()), 0);
  }
}

// An encrypted key refuses every other password; an unencrypted one reads
// none, so any password (the library wants a non-empty one) loads it.
TEST_P(KeyFormatTest, OnlyTheRightPasswordOpensAnEncryptedKey) {
  const KeyFormat& format = GetParam();
  const Material& material =
      MaterialFor(std::string(format.arguments) + " --no-km");
  ASSERT_FALSE(material.signCert.empty());
  for (const std::string& password :
       {material.password + "x", material.password.substr(1),
        std::string("\xb0\xa1")}) {
    SCOPED_TRACE("password \"" + password + "\"");
    const std::string id = Take(api.LoadUserKeyCert(
        Base64(material.signCert).c_str(), Base64(material.signKey).c_str(), "",
        "", password.c_str()));
    if (format.encrypted) {
      EXPECT_EQ(id, "");
      EXPECT_EQ(api.GetLastErrorCode(), kLoadFailed);
      EXPECT_EQ(Take(api.GetLoadedCertID()), "");
    } else {
      EXPECT_FALSE(id.empty()) << LastError();
    }
  }
  EXPECT_EQ(
      Take(api.LoadUserKeyCert(Base64(material.signCert).c_str(),
                               Base64(material.signKey).c_str(), "", "", "")),
      "");
  EXPECT_EQ(api.GetLastErrorCode(), kLoadFailed);
  // The right one still works afterwards.
  EXPECT_FALSE(Load(material).empty()) << LastError();
}

INSTANTIATE_TEST_SUITE_P(E2e, KeyFormatTest, ::testing::ValuesIn(kKeyFormats),
                         [](const auto& p) { return p.param.name; });

class KeyPairTest : public E2eTest {};

TEST_F(KeyPairTest, KeyOfAnotherCertificateIsRefused) {
  const Material& one = DefaultMaterial();
  const Material& other = MaterialFor("--no-km --format plain");
  ASSERT_FALSE(one.signCert.empty());
  ASSERT_FALSE(other.signCert.empty());
  char* id = api.LoadUserKeyCert(Base64(one.signCert).c_str(),
                                 Base64(other.signKey).c_str(), "", "",
                                 one.password.c_str());
  EXPECT_EQ(id, nullptr);
  api.MEMFree(id);
  EXPECT_EQ(api.GetLastErrorCode(), kLoadFailed);
}

TEST_F(KeyPairTest, KeyManagementPairIsLoadedBeside) {
  const Material& material = MaterialFor("");
  ASSERT_FALSE(material.kmCert.empty());
  ASSERT_FALSE(Load(material, /*withKm=*/true).empty()) << LastError();
  EXPECT_EQ(Take(api.GetCertUserKM()), Base64(material.kmCert));
  EXPECT_EQ(Take(api.GetCertUserSign()), Base64(material.signCert));
  // Without the pair there is no key-management certificate.
  ASSERT_FALSE(Load(material).empty()) << LastError();
  EXPECT_EQ(Take(api.GetCertUserKM()), "");
}

// The allow-expired setting as a sequence of steps on one library.
struct ExpiredStep {
  const char* allow;  // nullptr: the setting is left as it is
  const char* answer;
  bool loads;
};

struct ExpiredCase {
  const char* name;
  std::vector<ExpiredStep> steps;
};

const ExpiredCase kExpiredCases[] = {
    {"RefusedByDefault", {{nullptr, nullptr, false}}},
    {"AllowedWithY", {{"Y", "Y", true}}},
    {"AllowedWithLowerY", {{"y", "Y", true}}},
    {"RefusedWithN", {{"Y", "Y", true}, {"N", "N", false}}},
    {"RefusedWithLowerN", {{"y", "Y", true}, {"n", "N", false}}},
    {"OtherTextChangesNothing",
     {{"Y", "Y", true}, {"maybe", nullptr, true}, {"N", "N", false}}},
};

class ExpiredCertTest : public E2eTest {};

TEST_F(ExpiredCertTest, LoadsOnlyWhileAllowed) {
  const Material& expired = MaterialFor("--no-km --expired");
  ASSERT_FALSE(expired.signCert.empty());
  for (const ExpiredCase& c : kExpiredCases) {
    SCOPED_TRACE(c.name);
    // Every case starts from the default: refused.
    Take(api.AllowExpiredCert("N"));
    for (const ExpiredStep& step : c.steps) {
      SCOPED_TRACE(step.allow != nullptr ? step.allow : "(as it is)");
      if (step.allow != nullptr) {
        const std::string answer = Take(api.AllowExpiredCert(step.allow));
        if (step.answer != nullptr) {
          EXPECT_EQ(answer, std::string("{\"allowExpiredCert\":\"") +
                                step.answer + "\"}");
        } else {
          EXPECT_NE(answer.find("ERROR_CODE"), std::string::npos) << answer;
        }
      }
      const std::string id = Load(expired);
      if (step.loads) {
        EXPECT_FALSE(id.empty()) << LastError();
        EXPECT_FALSE(Take(api.GetCertSerialNumber()).empty());
      } else {
        EXPECT_EQ(id, "");
        EXPECT_EQ(api.GetLastErrorCode(), kLoadFailed);
      }
      api.UnloadUserKeyCert();
    }
  }
  // The setting leaves the last-error code of the failed load alone.
  EXPECT_EQ(Load(expired), "");
  ASSERT_EQ(api.GetLastErrorCode(), kLoadFailed);
  Take(api.AllowExpiredCert("Y"));
  EXPECT_EQ(api.GetLastErrorCode(), kLoadFailed);
  // A valid certificate loads whatever the setting.
  Take(api.AllowExpiredCert("N"));
  EXPECT_FALSE(Load(DefaultMaterial()).empty()) << LastError();
}

}  // namespace
}  // namespace wendrel::e2e
