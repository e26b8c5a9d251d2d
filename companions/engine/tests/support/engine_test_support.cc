/*
 * Supports the engine tests by reading the library's JSON answers, moving bytes between files and
 * Base64, and producing key material with external programs. The answer readers build on each
 * other: ErrorCode uses Member, which uses ParseAnswer, and a missing value comes back as empty or
 * zero rather than as an exception. SharedMaterial runs the key generator once per argument string
 * and keeps the result for the process, in a temporary folder. The PEM helpers then convert files
 * of such a material with the openssl program.
 */
#include "engine_test_support.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

namespace qor::test {

// Gives a JSON null both for a null pointer and for text that does not parse, so callers need just
// the one isObject check.
Json::Value ParseAnswer(const char* answer) {
  if (answer == nullptr) {
    return Json::Value();
  }
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  const std::string text(answer);
  if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
    return Json::Value();
  }
  return root;
}

std::string Member(const char* answer, const char* member) {
  const Json::Value root = ParseAnswer(answer);
  // The object check has to come first, since isMember may not be called on other kinds of value.
  // Absent, non-string and empty members all come back as an empty string.
  if (!root.isObject() || !root.isMember(member) || !root[member].isString()) {
    return {};
  }
  return root[member].asString();
}

// Zero means that no code was found, which tests take as success. A code written as a JSON number
// instead of a string would also read as zero.
uint32_t ErrorCode(const char* answer) {
  const std::string code = Member(answer, "ERROR_CODE");
  return code.empty() ? 0 : static_cast<uint32_t>(std::stoul(code));
}

std::string Show(const char* answer) {
  return answer == nullptr ? "(null)" : std::string(answer);
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// Going through u8string has the name read as UTF-8 on every platform, where a plain char string
// would follow the local narrow encoding on Windows.
std::filesystem::path FilePath(const std::string& utf8) {
  return std::filesystem::path(
      std::u8string(utf8.begin(), utf8.end()));
}

// A file that cannot be opened gives an empty string and no test failure. Binary mode keeps line
// endings as they are.
std::string ReadFile(const std::string& path) {
  std::ifstream in(FilePath(path), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(FilePath(path), std::ios::binary | std::ios::trunc);
  out << content;
  // A fatal assertion leaves just this function, so the caller carries on after a failed write.
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::string Base64(const std::string& bytes) {
  // Four characters for each started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock writes but does not count. Five bytes need 9 here and are cut to 8 afterwards.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()),
                      static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string UnBase64(const std::string& text) {
  std::string out(3 * (text.size() / 4) + 3, '\0');
  const int n =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size()));
  if (n < 0) {
    return {};
  }
  std::size_t len = static_cast<std::size_t>(n);
  // EVP_DecodeBlock counts the padding as zero bytes.
  for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) {
    // For "AAE=" the decoder reports 3 bytes and the one padding sign brings that down to 2.
    --len;
  }
  out.resize(len);
  return out;
}

std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      // Closes the quoted part, adds an escaped quote and opens a new part, so a'b becomes
      // 'a'\''b' for a POSIX shell.
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  out += "'";
  return out;
}

std::string OpensslProgram() { return QOR_TEST_OPENSSL; }
std::string KeygenProgram() { return QOR_TEST_KEYGEN; }
std::string EngineLibrary() { return QOR_TEST_ENGINE; }

// The args go into the command line unquoted so that they can carry several options. The password
// file lies beside the folder, and just the parent directory is created here, not the folder
// itself.
Material MakeMaterial(const std::string& folder, const std::string& args,
                      const std::string& password) {
  Material m;
  const std::string pwFile = folder + ".password";
  std::filesystem::create_directories(FilePath(folder).parent_path());
  WriteFile(pwFile, password + "\n");
  std::string out;
  std::string err;
  const int rc =
      RunCommand(ShellQuote(KeygenProgram()) + " --out " + ShellQuote(folder) +
                     " --password-file " + ShellQuote(pwFile) + " " + args,
                 &out, &err);
  EXPECT_EQ(rc, 0) << "npki-keygen " << args << ": " << err;
  if (rc != 0) {
    return m;
  }
  m.folder = folder;
  m.password = password;
  m.caCert = folder + "-ca/ca.der";
  m.caKey = folder + "-ca/ca-key.pem";
  m.signCertPath = folder + "/signCert.der";
  m.signKeyPath = folder + "/signPri.key";
  m.kmCertPath = folder + "/kmCert.der";
  m.kmKeyPath = folder + "/kmPri.key";
  // ReadFile gives an empty string for an absent file, so a pair that was not generated ends up as
  // empty text here.
  m.signCert = Base64(ReadFile(m.signCertPath));
  m.signKey = Base64(ReadFile(m.signKeyPath));
  m.kmCert = Base64(ReadFile(m.kmCertPath));
  m.kmKey = Base64(ReadFile(m.kmKeyPath));
  return m;
}

// The lock is held while the generator runs, so a second caller waits instead of generating the
// same material again. Map references survive later insertions, so the returned one stays usable.
// A failed run is cached as well and not repeated.
const Material& SharedMaterial(const std::string& args) {
  static std::mutex mu;
  static std::map<std::string, Material> cache;
  // Removed at exit with the process's other statics.
  static TempDir root;
  std::lock_guard lock(mu);
  auto it = cache.find(args);
  if (it == cache.end()) {
    // Entries are never erased, so the map's size gives each new folder an unused name: m0, then
    // m1.
    const std::string folder = root / ("m" + std::to_string(cache.size()));
    it = cache.emplace(args, MakeMaterial(folder, args)).first;
  }
  return it->second;
}

std::string CertPem(const Material& m, const std::string& dir) {
  const std::string path = dir + "/signCert.pem";
  EXPECT_EQ(
      RunCommand(ShellQuote(OpensslProgram()) + " x509 -inform DER -in " +
                 ShellQuote(m.signCertPath) + " -out " + ShellQuote(path)),
      0);
  return path;
}

std::string PublicKeyPem(const Material& m, const std::string& dir) {
  const std::string path = dir + "/signPub.pem";
  // With -noout the certificate itself is left out, so the file holds the public key alone, as
  // dgst -verify expects.
  EXPECT_EQ(RunCommand(ShellQuote(OpensslProgram()) + " x509 -inform DER -in " +
                       ShellQuote(m.signCertPath) + " -noout -pubkey -out " +
                       ShellQuote(path)),
            0);
  return path;
}

// No password is passed to openssl, so the material must have been generated with an unencrypted
// key.
std::string PlainKeyPem(const Material& plain, const std::string& dir) {
  const std::string path = dir + "/signPri.pem";
  EXPECT_EQ(
      RunCommand(ShellQuote(OpensslProgram()) + " pkey -inform DER -in " +
                 ShellQuote(plain.signKeyPath) + " -out " + ShellQuote(path)),
      0);
  return path;
}

}  // namespace qor::test
