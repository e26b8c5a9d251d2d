// Helpers of the Engine's tests: reading answers, temporary folders, key
// material made with npki-keygen, and the openssl command line as the
// independent implementation to check against.
#ifndef QOR_ENGINE_TESTS_SUPPORT_ENGINE_TEST_SUPPORT_H_
#define QOR_ENGINE_TESTS_SUPPORT_ENGINE_TEST_SUPPORT_H_

#include <json/json.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qor::test {

// The answer parsed as JSON; a null value when it is null or not JSON.
Json::Value ParseAnswer(const char* answer);

// The text of `member`, empty when the answer is no object or lacks it.
std::string Member(const char* answer, const char* member);

// ERROR_CODE as a number; 0 when absent.
uint32_t ErrorCode(const char* answer);

// Printable form of an answer for failure messages.
std::string Show(const char* answer);

// A path of the file system from UTF-8 text (on Windows the narrow string
// constructor would read the ANSI code page).
std::filesystem::path FilePath(const std::string& utf8);

// A fresh folder, removed with everything in it at the end of the scope.
// Under Wine it lies under /tmp, a name that means the same folder to the
// Windows program (on the current drive, Z:) and to the Linux openssl.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const {
    return path_ + "/" + name;
  }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
std::string Base64(const std::string& bytes);
std::string UnBase64(const std::string& text);

// Quotes `s` for /bin/sh.
std::string ShellQuote(const std::string& s);

// Runs a shell command line (/bin/sh; under Wine the Linux one); returns
// its exit status and, when `out` is given, its standard output. Standard
// error goes to `err` when given.
int RunCommand(const std::string& command, std::string* out = nullptr,
               std::string* err = nullptr);

// Makes a FIFO at `path`; false where the file system has none (Windows).
bool MakeFifo(const std::string& path);

// Ends the test program when it is still alive after `seconds` (a call that
// blocks for ever must not hang the suite); disarmed when destroyed.
class Watchdog {
 public:
  explicit Watchdog(unsigned seconds);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
};

// The openssl command line and the tools under test.
std::string OpensslProgram();
std::string KeygenProgram();
std::string EngineLibrary();

// A user made with npki-keygen: paths and the Base64 of the DER files.
struct Material {
  std::string folder;
  std::string caCert;  // path of ca.der
  std::string caKey;   // path of ca-key.pem
  std::string signCertPath, signKeyPath, kmCertPath, kmKeyPath;
  std::string signCert, signKey, kmCert, kmKey;  // Base64 of the files
  std::string password;
};

// Runs npki-keygen --out `folder` with `args` (already shell-quoted, joined
// by blanks) and the password given on standard input. Fails the test (and
// returns an empty folder) when the tool fails.
Material MakeMaterial(const std::string& folder, const std::string& args,
                      const std::string& password = "p@ss w0rd");

// Material shared by the tests of one process, keyed by its arguments: RSA
// key generation is slow enough to be worth doing once.
const Material& SharedMaterial(const std::string& args = "");

// Writes the certificate of `m` as PEM (for openssl) and returns the path.
std::string CertPem(const Material& m, const std::string& dir);
// The public key of the signing certificate as PEM.
std::string PublicKeyPem(const Material& m, const std::string& dir);
// The signing key unencrypted as PEM (via the Engine's own plain format:
// npki-keygen --format plain writes it).
std::string PlainKeyPem(const Material& plain, const std::string& dir);

}  // namespace qor::test

#endif  // QOR_ENGINE_TESTS_SUPPORT_ENGINE_TEST_SUPPORT_H_
