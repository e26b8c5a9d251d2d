// npki-keygen: its command line, the layout it writes, and its key files
// decrypted independently of the Engine.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "entries/entries.h"

namespace qor {
namespace {

using test::Member;
using test::RunCommand;
using test::ShellQuote;
using test::Show;
using test::TempDir;

// Quoted because callers paste the result in front of the options and hand the whole text to a
// shell, where a space in the program's path would split it.
std::string Keygen() { return ShellQuote(test::KeygenProgram()); }
std::string Openssl() { return ShellQuote(test::OpensslProgram()); }

// Two lowercase digits per byte, high half first, as `openssl enc` takes its -K and -iv: the byte
// 0xA7 becomes "a7". The loop variable is unsigned because a negative char would index before the
// start of kHex.
std::string Hex(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

// `openssl <args>` standard output; fails the test on a non-zero status.
std::string OpensslOut(const std::string& args) {
  std::string out;
  std::string err;
  // An EXPECT, since the ASSERT macros can only return from a void function. After a failure the
  // caller still gets whatever was printed, so a later comparison may fail as well.
  EXPECT_EQ(RunCommand(Openssl() + " " + args, &out, &err), 0) << args << err;
  return out;
}

// The result is the whole printed line, "Modulus=" and line end included. It is meant for
// comparison with the same line printed by `openssl rsa`, which is equal exactly when both hold
// the same RSA modulus.
std::string Modulus(const std::string& certPath) {
  return OpensslOut("x509 -inform DER -noout -modulus -in " +
                    ShellQuote(certPath));
}

TEST(Keygen, HelpDocumentsEveryOption) {
  std::string out;
  ASSERT_EQ(RunCommand(Keygen() + " --help", &out), 0);
  // The format names and the options are looked up as plain substrings of the help text, so the
  // list proves that each one is mentioned, not how it is described.
  for (const char* option :
       {"--out",           "--npki",    "--ca-dir",     "--format",
        "seed-pbe",        "seed-cbc",  "pbes2-seed",   "pbes2-aes",
        "plain",           "--prf",     "--iterations", "--bits",
        "--password-file", "--cn",      "--ou",         "--policy",
        "--policy-notice", "--crl-url", "--aia-url",    "--ocsp-url",
        "--days",          "--expired", "--serial",     "--no-km"}) {
    EXPECT_NE(out.find(option), std::string::npos) << option;
  }
}

TEST(Keygen, UsageErrors) {
  TempDir dir;
  test::WriteFile(dir / "pw", "pw\n");
  const std::string pw = " --password-file " + ShellQuote(dir / "pw");
  const std::string out = " --out " + ShellQuote(dir / "o");
  struct Case {
    const char* name;
    std::string args;
  };
  // Each entry is a working command line but for one mistake, so the status checked below can be
  // traced to that mistake. An entry that lacked the password as well could pass for the wrong
  // reason.
  const Case kCases[] = {
      {"no output", pw},
      {"two outputs", out + " --npki " + ShellQuote(dir / "n") + pw},
      {"unknown option", out + pw + " --colour red"},
      {"unknown format", out + pw + " --format rot13"},
      {"zero days", out + pw + " --days 0"},
      {"days not a number", out + pw + " --days ten"},
      {"missing value", out + pw + " --policy"},
      {"bad prf", out + pw + " --prf md5"},
      // Standard input is empty here: no password at all.
      {"empty password", out},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string err;
    // Status 2 stands for a wrong command line, and the reason has to appear on standard error.
    // Any other non-zero status fails here too.
    EXPECT_EQ(RunCommand(Keygen() + c.args, nullptr, &err), 2) << err;
    EXPECT_FALSE(err.empty());
  }
  // All the cases that name a folder name the same one, so a single look after the loop shows that
  // none of them went as far as writing a key.
  EXPECT_FALSE(std::filesystem::exists(dir / "o/signPri.key"));
}

TEST(Keygen, PasswordFromStandardInput) {
  TempDir dir;
  std::string out;
  // The doubled backslash leaves \n for the shell's printf to turn into a line end. The key is
  // opened below with "from stdin" alone, so the line end must not have become part of the
  // password.
  ASSERT_EQ(RunCommand("printf 'from stdin\\n' | " + Keygen() +
                           " --no-km --out " + ShellQuote(dir / "u"),
                       &out),
            0);
  // The slash binds tighter than the plus, so this is the folder's path followed by a line end:
  // the program prints where it wrote and nothing else.
  EXPECT_EQ(out, dir / "u" + "\n");
  const std::string cert = test::Base64(test::ReadFile(dir / "u/signCert.der"));
  const std::string key = test::Base64(test::ReadFile(dir / "u/signPri.key"));
  // Loading takes the certificate and key as Base64 of the files' bytes. Success shows that the
  // password read from the pipe is the one that protects the key.
  const char* id = ordinal_207(cert.c_str(), key.c_str(), "", "", "from stdin");
  ASSERT_NE(id, nullptr) << Show(ordinal_67());
  ordinal_4(std::string(id).c_str());
  EXPECT_FALSE(std::filesystem::exists(dir / "u/kmCert.der"));
}

// Files written again are replaced whole: a write that the system cuts
// short (a full disk, here a file-size limit) leaves the old certificate
// and key as they were and nothing beside them, and a link at a file's
// place is replaced, not written through.
TEST(Keygen, RewrittenFilesAreReplacedWhole) {
  TempDir dir;
  test::WriteFile(dir / "pw", "pw\n");
  const std::string user = dir / "u";
  const std::string run = Keygen() + " --no-km --password-file " +
                          ShellQuote(dir / "pw") + " --out " +
                          ShellQuote(user);
  ASSERT_EQ(RunCommand(run), 0);
  const std::string cert = test::ReadFile(user + "/signCert.der");
  const std::string key = test::ReadFile(user + "/signPri.key");
  // The limit set below, `ulimit -f 1`, is one block of 512 bytes in a POSIX shell. A certificate
  // that fitted into it would be written whole, and the run would not fail where the test wants it
  // to.
  ASSERT_GT(cert.size(), 512u);

  // SIGXFSZ ignored: the write fails (EFBIG) instead of ending the program.
  std::string out;
  std::string err;
  // Both settings reach the program because an ignored signal and a resource limit are inherited
  // by the commands that the shell starts.
  EXPECT_NE(RunCommand("trap '' XFSZ; ulimit -f 1; " + run, &out, &err), 0);
  EXPECT_NE(err.find("cannot write"), std::string::npos) << err;
  // Comparing inside EXPECT_TRUE keeps the raw bytes of the files out of the failure message.
  EXPECT_TRUE(test::ReadFile(user + "/signCert.der") == cert)
      << "the old certificate changed";
  EXPECT_TRUE(test::ReadFile(user + "/signPri.key") == key)
      << "the old key changed";
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(user)) {
    names.push_back(e.path().filename().string());
  }
  // A directory iterator gives its entries in no set order. Sorted, the list can be compared
  // whole, which also catches a temporary file left behind by the failed write.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"signCert.der", "signPri.key"}));

  // The link's target gets known text first: had the key been written through the link, this text
  // would be gone.
  test::WriteFile(dir / "elsewhere", "not a key");
  std::filesystem::remove(user + "/signPri.key");
  std::filesystem::create_symlink(dir / "elsewhere", user + "/signPri.key");
  ASSERT_EQ(RunCommand(run), 0);
  EXPECT_EQ(test::ReadFile(dir / "elsewhere"), "not a key");
  // symlink_status looks at the entry itself. The plain status call would follow a link and report
  // a regular file even if the link were still there.
  EXPECT_TRUE(std::filesystem::is_regular_file(
      std::filesystem::symlink_status(user + "/signPri.key")));
  struct stat st {};
  ASSERT_EQ(stat((user + "/signPri.key").c_str(), &st), 0);
  // The mask drops the file type bits. A replaced key is a new file, so its owner-only mode has to
  // be set again and cannot be taken over from the old one.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Keygen, NpkiLayoutAndSharedAuthority) {
  TempDir dir;
  test::WriteFile(dir / "pw", "pw\n");
  const std::string npki = dir / "NPKI";
  std::string first;
  // The name holds a character of three UTF-8 bytes and a pair of parentheses, which mean
  // something to the shell unless quoted. The folder expected below carries all of them unchanged.
  ASSERT_EQ(RunCommand(Keygen() + " --npki " + ShellQuote(npki) +
                           " --password-file " + ShellQuote(dir / "pw") +
                           " --cn " + ShellQuote("\xEA\xB9\x80()001"),
                       &first),
            0);
  // The user's folder is named after the subject, from cn down to c, and lies under the
  // authority's name and USER.
  const std::string folder =
      npki +
      "/WendrelTestCA/USER/cn=\xEA\xB9\x80()001,ou=personal,ou=TestBank,"
      "o=WendrelTestCA,c=KR";
  EXPECT_EQ(first, folder + "\n");
  for (const char* name :
       {"signCert.der", "signPri.key", "kmCert.der", "kmPri.key"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/" + name)) << name;
  }
  struct stat st {};
  ASSERT_EQ(stat((folder + "/signPri.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((npki + "-ca/WendrelTestCA/ca-key.pem").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The authority's private key lies outside the user's certificate store.
  for (const auto& e : std::filesystem::recursive_directory_iterator(npki)) {
    EXPECT_NE(e.path().filename(), "ca-key.pem") << e.path();
  }

  // A second user of the same store is issued by the same authority.
  const std::string ca = test::ReadFile(npki + "-ca/WendrelTestCA/ca.der");
  ASSERT_EQ(
      RunCommand(Keygen() + " --npki " + ShellQuote(npki) +
                 " --password-file " + ShellQuote(dir / "pw") + " --cn second"),
      0);
  EXPECT_EQ(test::ReadFile(npki + "-ca/WendrelTestCA/ca.der"), ca);
  // The authority is turned into PEM once, then each user's certificate in turn, with user.pem
  // overwritten on each pass.
  const std::string caPem = dir / "ca.pem";
  OpensslOut("x509 -inform DER -in " +
             ShellQuote(npki + "-ca/WendrelTestCA/ca.der") + " -out " +
             ShellQuote(caPem));
  for (const std::string& user :
       {folder, npki + "/WendrelTestCA/USER/cn=second,ou=personal,"
                       "ou=TestBank,o=WendrelTestCA,c=KR"}) {
    OpensslOut("x509 -inform DER -in " + ShellQuote(user + "/signCert.der") +
               " -out " + ShellQuote(dir / "user.pem"));
    // `openssl verify` prints the file's path and OK for a good chain. Comparing the full text
    // also rejects extra lines of output.
    EXPECT_EQ(OpensslOut("verify -CAfile " + ShellQuote(caPem) + " " +
                         ShellQuote(dir / "user.pem")),
              dir / "user.pem" + ": OK\n");
  }
}

TEST(Keygen, CertificateContents) {
  TempDir dir;
  test::WriteFile(dir / "pw", "pw\n");
  // Both runs below share this authority folder, while each writes its user files to an --out
  // folder of its own.
  const std::string common = " --password-file " + ShellQuote(dir / "pw") +
                             " --ca-dir " + ShellQuote(dir / "ca");
  ASSERT_EQ(RunCommand(Keygen() + " --out " + ShellQuote(dir / "a") + common +
                       " --policy 1.2.410.200004.5.4.1.1 --crl-url "
                       "http://crl.test/a.crl --aia-url http://ca.test/ca.der "
                       "--ocsp-url http://ocsp.test --days 10 --serial 4660"),
            0);
  const std::string text = OpensslOut("x509 -inform DER -noout -text -in " +
                                      ShellQuote(dir / "a/signCert.der"));
  // These are the words of OpenSSL's text form. The serial 4660 is 0x1234, printed in decimal
  // first, so the decimal text is what can be searched for.
  for (const char* part :
       {"Serial Number: 4660", "Policy: 1.2.410.200004.5.4.1.1",
        "URI:http://crl.test/a.crl", "CA Issuers - URI:http://ca.test/ca.der",
        "OCSP - URI:http://ocsp.test", "Digital Signature, Non Repudiation",
        "X509v3 Authority Key Identifier", "X509v3 Subject Key Identifier"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  const std::string km = OpensslOut("x509 -inform DER -noout -text -in " +
                                    ShellQuote(dir / "a/kmCert.der"));
  // The km certificate is told from the signing one by its key usage: encipherment here, signature
  // and non-repudiation above.
  EXPECT_NE(km.find("Key Encipherment, Data Encipherment"), std::string::npos);
  const std::string cert = ShellQuote(dir / "a/signCert.der");
  // Valid for ten days from now.
  EXPECT_EQ(RunCommand(Openssl() + " x509 -inform DER -noout -checkend " +
                       std::to_string(9 * 86400) + " -in " + cert),
            0);
  EXPECT_EQ(RunCommand(Openssl() + " x509 -inform DER -noout -checkend " +
                       std::to_string(11 * 86400) + " -in " + cert),
            1);

  // The quoted empty text reaches the program as an argument of its own. An empty address means no
  // CRL extension at all, which is checked below.
  ASSERT_EQ(RunCommand(Keygen() + " --out " + ShellQuote(dir / "b") + common +
                       " --expired --crl-url ''"),
            0);
  const std::string expired = ShellQuote(dir / "b/signCert.der");
  // Zero seconds ahead asks whether the certificate has already expired.
  EXPECT_EQ(RunCommand(Openssl() + " x509 -inform DER -noout -checkend 0 -in " +
                       expired),
            1);
  EXPECT_EQ(OpensslOut("x509 -inform DER -noout -text -in " + expired)
                .find("CRL Distribution"),
            std::string::npos);
  // Both users come from the authority kept in --ca-dir.
  EXPECT_TRUE(std::filesystem::exists(dir / "ca/ca.der"));
  EXPECT_FALSE(std::filesystem::exists(dir / "a/ca.der"));
}

// The key derivation of the SEED formats, written out here once more so that
// a fault shared by the Engine's reader and writer cannot hide.
std::string Pbkdf1Sha1(const std::string& password, const std::string& salt,
                       long iterations) {
  unsigned char t[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  const std::string first = password + salt;
  EVP_Digest(first.data(), first.size(), t, &len, EVP_sha1(), nullptr);
  // The hash of password and salt counts as the first iteration, so the loop starts at 1: with 7
  // iterations it hashes six more times. Each round replaces t by its own digest, and all 20 bytes
  // of the last one are returned.
  for (long i = 1; i < iterations; ++i) {
    EVP_Digest(t, len, t, &len, EVP_sha1(), nullptr);
  }
  return std::string(reinterpret_cast<char*>(t), len);
}

// One SEED key format: the option's value, the dotted algorithm identifier expected in the file,
// and whether the IV is a constant or comes from the derived key.
struct SeedCase {
  const char* format;
  const char* oid;
  bool fixedIv;
};

class SeedKeyFiles : public testing::TestWithParam<SeedCase> {};

TEST_P(SeedKeyFiles, DecryptWithOpensslEnc) {
  TempDir dir;
  test::WriteFile(dir / "pw", "seed pass\n");
  ASSERT_EQ(RunCommand(Keygen() + " --no-km --iterations 7 --format " +
                       GetParam().format + " --out " + ShellQuote(dir / "u") +
                       " --password-file " + ShellQuote(dir / "pw")),
            0);
  const std::string der = test::ReadFile(dir / "u/signPri.key");
  // d2i moves the pointer it is given past what it has read, so it gets p and never the string's
  // own pointer.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  X509_SIG* sig = d2i_X509_SIG(nullptr, &p, static_cast<long>(der.size()));
  ASSERT_NE(sig, nullptr);
  const X509_ALGOR* alg = nullptr;
  const ASN1_OCTET_STRING* encrypted = nullptr;
  // The get0 call hands out pointers into sig, which stay valid only until X509_SIG_free. The salt
  // and the encrypted bytes are therefore copied out first.
  X509_SIG_get0(sig, &alg, &encrypted);
  char oid[64];
  // The final 1 asks for the dotted number even where OpenSSL knows a name for the algorithm,
  // which the comparison with the expected text depends on.
  OBJ_obj2txt(oid, sizeof oid, alg->algorithm, 1);
  EXPECT_STREQ(oid, GetParam().oid);
  // Unpacking allocates a structure of its own, apart from sig, so it needs its own free.
  PBEPARAM* pbe = static_cast<PBEPARAM*>(
      ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBEPARAM), alg->parameter));
  ASSERT_NE(pbe, nullptr);
  // The count stored in the file must be the one from the command line, since a reader derives the
  // key from the stored value.
  EXPECT_EQ(ASN1_INTEGER_get(pbe->iter), 7);
  const std::string salt(
      reinterpret_cast<const char*>(ASN1_STRING_get0_data(pbe->salt)),
      static_cast<std::size_t>(ASN1_STRING_length(pbe->salt)));
  test::WriteFile(
      dir / "encrypted",
      std::string(
          reinterpret_cast<const char*>(ASN1_STRING_get0_data(encrypted)),
          static_cast<std::size_t>(ASN1_STRING_length(encrypted))));
  PBEPARAM_free(pbe);
  X509_SIG_free(sig);

  // The 20 derived bytes are used in two parts: bytes 0 to 15 are the SEED key, bytes 16 to 19
  // serve only to make the IV. The password is given without the line end that ends the password
  // file.
  const std::string dk = Pbkdf1Sha1("seed pass", salt, 7);
  std::string iv = "0123456789012345";
  if (!GetParam().fixedIv) {
    unsigned char h[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // Without a fixed IV, the last four derived bytes are hashed with SHA-1 and the first 16 of
    // the 20 digest bytes become the IV.
    EVP_Digest(dk.data() + 16, 4, h, &len, EVP_sha1(), nullptr);
    iv.assign(reinterpret_cast<char*>(h), 16);
  }
  // SEED lives in OpenSSL's legacy provider. Once a provider is named, the default one is no
  // longer loaded by itself, so both are named.
  OpensslOut("enc -d -seed-cbc -provider legacy -provider default -K " +
             Hex(dk.substr(0, 16)) + " -iv " + Hex(iv) + " -in " +
             ShellQuote(dir / "encrypted") + " -out " +
             ShellQuote(dir / "plain.der"));
  // An equal modulus shows that the decrypted bytes are the private key belonging to the
  // certificate written beside it.
  EXPECT_EQ(OpensslOut("rsa -inform DER -noout -modulus -in " +
                       ShellQuote(dir / "plain.der")),
            Modulus(dir / "u/signCert.der"));
  // The identity-check value is among the attributes.
  const std::string parsed =
      OpensslOut("asn1parse -inform DER -in " + ShellQuote(dir / "plain.der"));
  EXPECT_NE(parsed.find(":1.2.410.200004.10.1.1.3"), std::string::npos);
  EXPECT_NE(parsed.find("BIT STRING"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SeedKeyFiles,
    testing::Values(SeedCase{"seed-pbe", "1.2.410.200004.1.15", false},
                    SeedCase{"seed-cbc", "1.2.410.200004.1.4", true}),
    [](const testing::TestParamInfo<SeedCase>& p) {
      // GoogleTest allows only letters, digits and underscores in these names, so the format's own
      // text with its hyphen cannot be used.
      return std::string(p.param.fixedIv ? "seed_cbc" : "seed_pbe");
    });

class Pbes2KeyFiles : public testing::TestWithParam<const char*> {};

// Here OpenSSL undoes the encryption by itself: it takes salt, iterations and algorithms from the
// file, so nothing is derived by hand as for the SEED formats.
TEST_P(Pbes2KeyFiles, DecryptWithOpensslPkcs8) {
  TempDir dir;
  test::WriteFile(dir / "pw", "pbes2 pass\n");
  ASSERT_EQ(RunCommand(Keygen() + " --no-km " + GetParam() + " --out " +
                       ShellQuote(dir / "u") + " --password-file " +
                       ShellQuote(dir / "pw")),
            0);
  const std::string key = ShellQuote(dir / "u/signPri.key");
  const std::string printed = OpensslOut("asn1parse -inform DER -in " + key);
  EXPECT_NE(printed.find("PBES2"), std::string::npos) << printed;
  OpensslOut("pkcs8 -provider legacy -provider default -inform DER -in " + key +
             " -passin file:" + ShellQuote(dir / "pw") + " -outform DER -out " +
             ShellQuote(dir / "plain.der"));
  // The private key is reduced to its public half, whose modulus the second command prints. The
  // shell reports only the second command's status, so a failure of the first shows up through the
  // missing modulus.
  EXPECT_EQ(OpensslOut("pkey -inform DER -in " + ShellQuote(dir / "plain.der") +
                       " -pubout -outform DER | " + Openssl() +
                       " rsa -pubin -inform DER -noout -modulus"),
            Modulus(dir / "u/signCert.der"));
}

// Each cipher runs with the program's default PRF and again with SHA-1.
INSTANTIATE_TEST_SUITE_P(Formats, Pbes2KeyFiles,
                         testing::Values("--format pbes2-seed",
                                         "--format pbes2-seed --prf sha1",
                                         "--format pbes2-aes",
                                         "--format pbes2-aes --prf sha1"));

TEST(Keygen, PlainKeyCarriesTheIdentityValueTheEngineReports) {
  const test::Material& m = test::SharedMaterial("--format plain");
  const std::string der = test::ReadFile(m.signKeyPath);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  PKCS8_PRIV_KEY_INFO* p8 =
      d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(der.size()));
  ASSERT_NE(p8, nullptr);
  // The attributes still belong to p8, so the value is copied into a string before p8 is freed.
  const STACK_OF(X509_ATTRIBUTE)* attrs = PKCS8_pkey_get0_attrs(p8);
  ASSERT_EQ(sk_X509_ATTRIBUTE_num(attrs), 1);
  const ASN1_TYPE* value =
      X509_ATTRIBUTE_get0_type(sk_X509_ATTRIBUTE_value(attrs, 0), 0);
  // An ASN1_TYPE holds a union. Its type has to be checked before bit_string is read, hence an
  // ASSERT that ends the test.
  ASSERT_EQ(value->type, V_ASN1_BIT_STRING);
  const std::string vid(
      reinterpret_cast<const char*>(
          ASN1_STRING_get0_data(value->value.bit_string)),
      static_cast<std::size_t>(ASN1_STRING_length(value->value.bit_string)));
  PKCS8_PRIV_KEY_INFO_free(p8);
  EXPECT_EQ(vid.size(), 20u);

  // The key is not encrypted, so the load must succeed whatever password is given.
  const char* id =
      ordinal_207(m.signCert.c_str(), m.signKey.c_str(), "", "", "unused");
  ASSERT_NE(id, nullptr) << Show(ordinal_67());
  const std::string loaded = id;
  // The Engine reports the value in Base64, so the bytes taken from the file are encoded the same
  // way before they are compared.
  EXPECT_EQ(Member(ordinal_12("SignCert", loaded.c_str(), "1"), "vidRandom"),
            test::Base64(vid));
  ordinal_4(loaded.c_str());
}

}  // namespace
}  // namespace qor
