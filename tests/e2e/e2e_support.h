// End-to-end tests: the library with the real Engine and Dialog beside it,
// key material from npki-keygen, and the openssl command line (and the
// OpenSSL library where a field has no handy command) as the independent
// implementation the results are checked against.
#ifndef WENDREL_TESTS_E2E_E2E_SUPPORT_H_
#define WENDREL_TESTS_E2E_E2E_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/library_api.h"

namespace wendrel::e2e {

// Codes of the library's error table that the cases expect.
inline constexpr int32_t kInvalidArgument = 1051;
inline constexpr int32_t kLoadFailed = 2006;
inline constexpr int32_t kNoCertID = 1070;
inline constexpr int32_t kSignFailed = 3101;
inline constexpr int32_t kVerifyFailed = 3102;
inline constexpr int32_t kVerifyExFailed = 3103;
inline constexpr int32_t kFileVerifyFailed = 3202;
inline constexpr int32_t kFileAccessFailed = 3203;
inline constexpr int32_t kFileWriteFailed = 3204;
inline constexpr int32_t kEncryptFailed = 3301;
inline constexpr int32_t kDecryptFailed = 3302;

// ---- Files, Base64, commands ----

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
std::string Base64(const std::string& bytes);
std::string UnBase64(const std::string& text);
std::string Hex(const std::string& bytes);
// The Base64 text as PEM: the markers and lines of 64 characters, each line
// ended by `eol`.
std::string Pem(const std::string& label, const std::string& der,
                const std::string& eol = "\n");
// The EUC-KR bytes of a UTF-8 text.
std::string EucKr(const std::string& utf8);
// Quotes a text for /bin/sh.
std::string Quote(const std::string& text);

struct CommandResult {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string out;  // standard output
  std::string err;  // standard error
};
// Runs a /bin/sh command line.
CommandResult Shell(const std::string& command);
// The openssl program, quoted for the shell.
std::string Openssl();

// A folder of the test process, removed with everything in it at exit.
const std::string& ScratchFolder();
// A new, empty folder inside ScratchFolder().
std::string NewFolder(const std::string& hint);

// ---- Key material ----

struct Material {
  std::string folder;
  std::string password;
  std::string signCert, signKey;  // DER bytes of the files
  std::string kmCert, kmKey;      // empty with --no-km
  std::string caPemPath;          // the CA certificate as PEM
  std::string certPemPath;        // the signing certificate as PEM
  std::string publicKeyPath;      // its public key as PEM
};

// The password of the material the cases make.
inline constexpr char kPassword[] = "e2e pass#1";

// npki-keygen's output for the arguments (shell-quoted words joined by
// blanks; --out, --ca-dir and --password-file are added) and the password
// bytes. It is made once in the folder WENDREL_E2E_MATERIAL_DIR names, which
// all processes of a test run share (CTest empties it before and after the
// run), or once per process without it; all of it shares one CA. Fails the
// test and returns empty material when a tool fails.
const Material& MaterialFor(const std::string& arguments,
                            const std::string& password = kPassword);
// The material most cases use: seed-pbe, no key-management pair.
const Material& DefaultMaterial();

// ---- The library with the real companions ----

class E2eTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A result buffer's text (empty for null), released.
  std::string Take(char* buffer);
  // The last-error code with its message, for failure output.
  std::string LastError();
  // Loads the material's signing pair (and key-management pair when
  // `withKm`) as bare Base64 texts; returns the identifier, empty on
  // failure.
  std::string Load(const Material& material, bool withKm = false);
  // Loads the default material and fails the test when it does not load.
  void LoadDefault();

  wendrel::testing::LibraryApi api{};
  std::string folder;  // the library's folder, with a trailing "/"

 private:
  void* library_ = nullptr;
};

}  // namespace wendrel::e2e

#endif  // WENDREL_TESTS_E2E_E2E_SUPPORT_H_
