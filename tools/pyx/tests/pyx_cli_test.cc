// pyx end to end: the real library, Engine and key tool, run as a user would.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "system/subprocess.h"

namespace pyx {
namespace {

namespace fs = std::filesystem;

constexpr char kPassword[] = "correct horse 1";

// A file that cannot be opened gives an empty string, so a missing output shows up as a failed
// comparison in the test that reads it.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces what the file held. The stream is a temporary that closes at the end of the statement,
// so the text is on disk before the next child process reads it.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Takes line ends off the back alone. Line breaks inside the text, as in PEM output, stay where
// they are.
std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) {
    s.pop_back();
  }
  return s;
}

// Runs the pyx program as a child process against keys and certificates made once for the whole
// suite. All tests share one folder, so each picks its own file names there, and settings reach
// pyx through the environment that child processes inherit.
class PyxCli : public ::testing::Test {
 protected:
  // Makes four identities: "cert" is the usual one and has a key management pair too, "old" is
  // expired, "other" has a different name and key, and "plain" has a key without a password. The
  // first three open with the password in the file "pw".
  static void SetUpTestSuite() {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array, and
    // dir_ is copied from it after the call.
    char tmpl[] = "/tmp/pyx-cli-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = new std::string(tmpl);
    // Keep the library's default folders and the Engine's caches inside the
    // test folder.
    fs::create_directories(*dir_ + "/home");
    // Set before the first child process starts, so that no tool run by this suite sees the real
    // home folder.
    setenv("HOME", (*dir_ + "/home").c_str(), 1);
    setenv("QOR_CRL_CACHE_DIR", (*dir_ + "/crl-cache").c_str(), 1);
    WriteText(*dir_ + "/pw", std::string(kPassword) + "\n");
    WriteText(*dir_ + "/bad-pw", "wrong password\n");
    const ToolResult r =
        RunTool({NPKI_KEYGEN_PATH, "--out", *dir_ + "/cert", "--password-file",
                 *dir_ + "/pw", "--crl-url", ""});
    ASSERT_EQ(r.status, 0) << r.err;
    const ToolResult old =
        RunTool({NPKI_KEYGEN_PATH, "--out", *dir_ + "/old", "--password-file",
                 *dir_ + "/pw", "--crl-url", "", "--expired", "--no-km"});
    ASSERT_EQ(old.status, 0) << old.err;
    const ToolResult other =
        RunTool({NPKI_KEYGEN_PATH, "--out", *dir_ + "/other", "--password-file",
                 *dir_ + "/pw", "--crl-url", "", "--no-km", "--cn", "other"});
    ASSERT_EQ(other.status, 0) << other.err;
    // A key openssl can read, to make signatures pyx has never seen.
    const ToolResult plain =
        RunTool({NPKI_KEYGEN_PATH, "--out", *dir_ + "/plain", "--format",
                 "plain", "--crl-url", "", "--no-km"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // pub.pem exists just when openssl was found. The tests that use it look for openssl
    // themselves and skip without it, so a machine without openssl still runs the rest.
    if (const std::optional<std::string> openssl = FindOnPath("openssl")) {
      const ToolResult pub =
          RunTool({*openssl, "x509", "-inform", "DER", "-in",
                   *dir_ + "/cert/signCert.der", "-pubkey", "-noout"});
      ASSERT_EQ(pub.status, 0) << pub.err;
      WriteText(*dir_ + "/pub.pem", pub.out);
    }
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
  }

  static std::string Path(const std::string& name) {
    return *dir_ + "/" + name;
  }

  // The options that load the usual certificate, to be passed as the second list of Pyx. The
  // argument is the name of a password file in the test folder, not a password.
  static std::vector<std::string> CertArgs(const std::string& pw = "pw") {
    return {"--cert",          Path("cert/signCert.der"),
            "--key",           Path("cert/signPri.key"),
            "--password-file", Path(pw)};
  }

  // Runs pyx with a limit of 60 seconds and `input` as its standard input, which is empty by
  // default. The two checks on standard error apply to all tests, so a test that expects a failure
  // status still notices a crash report.
  static ToolResult Pyx(std::vector<std::string> args,
                        const std::string& input = "") {
    args.insert(args.begin(), PYX_PATH);
    // No controlling terminal: nothing may wait for a person.
    ToolResult r = RunTool(args, input, 60000, /*newSession=*/true);
    // Under the sanitizers a fault would hide behind an expected failure
    // status; its report on standard error gives it away.
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error:"), std::string::npos) << r.err;
    return r;
  }
  // Puts a shared option list, mostly CertArgs, behind the command's own arguments. A string as
  // second argument selects the other overload and is standard input; data for a command with
  // shared options therefore comes third.
  static ToolResult Pyx(std::vector<std::string> args,
                        const std::vector<std::string>& more,
                        const std::string& input = "") {
    args.insert(args.end(), more.begin(), more.end());
    return Pyx(args, input);
  }

  // A pointer, so the folder name can be made in SetUpTestSuite and freed in TearDownTestSuite; it
  // is null before that, and Path must not be called earlier.
  static std::string* dir_;
};

std::string* PyxCli::dir_ = nullptr;

// A macro and not a function, so that a failure names the line of the test. Both output streams go
// into the message, since the status alone seldom tells what went wrong.
#define EXPECT_EXIT_STATUS(r, n) \
  EXPECT_EQ((r).status, n) << "stdout: " << (r).out << "\nstderr: " << (r).err

TEST_F(PyxCli, HelpForEveryCommand) {
  const char* kCommands[] = {
      "load",         "info",      "sign",        "verify",  "pkcs7-sign",
      "pkcs7-verify", "sign-file", "verify-file", "encrypt", "decrypt",
      "validate",     "timestamp", "policy",      "tsa",     "demo"};
  const ToolResult all = Pyx({"--help"});
  EXPECT_EXIT_STATUS(all, 0);
  for (const char* c : kCommands) {
    SCOPED_TRACE(c);
    EXPECT_NE(all.out.find(std::string("  ") + c + " "), std::string::npos);
    const ToolResult r = Pyx({c, "--help"});
    EXPECT_EXIT_STATUS(r, 0);
    EXPECT_EQ(r.out.rfind(std::string("usage: pyx ") + c, 0), 0u) << r.out;
    EXPECT_NE(r.out.find("--json"), std::string::npos);
    const ToolResult h = Pyx({c, "-h"});
    EXPECT_EXIT_STATUS(h, 0);
    EXPECT_EQ(h.out, r.out);
  }
}

TEST_F(PyxCli, UsageErrorsExitTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case kTests[] = {
      {{}, "usage: pyx COMMAND"},
      {{"frobnicate"}, "unknown command"},
      {{"load", "--bogus"}, "unknown option --bogus"},
      {{"load", "--cert"}, "--cert needs a value"},
      {{"load"}, "name the certificate"},
      {{"load", "--key", "k"}, "--cert is required"},
      {{"validate"}, "name the certificate with --cert (alone or with --key)"},
      {{"policy", "burn"}, "needs save or load"},
      {{"encrypt", "--algorithm", "SEED-CBC", "--key", "zz"}, "not hex"},
      {{"verify", "--text", "x"}, "--signature or --signature-file"},
      {{"sign", "--key", "k", "--password-fd", "0"},
       "standard input cannot carry both"},
  };
  for (const Case& c : kTests) {
    SCOPED_TRACE(c.message);
    const ToolResult r = Pyx(c.args);
    EXPECT_EXIT_STATUS(r, 2);
    EXPECT_NE((r.err + r.out).find(c.message), std::string::npos)
        << r.err << r.out;
  }
}

// "-" names standard input for the certificate or the key, as for every
// file pyx reads; it can carry one of them, and not the data as well.
TEST_F(PyxCli, CertificateOrKeyFromStandardInput) {
  const std::string cert = ReadText(Path("cert/signCert.der"));
  const std::string key = ReadText(Path("cert/signPri.key"));
  ToolResult r = Pyx({"load", "--cert", "-", "--key", Path("cert/signPri.key"),
                      "--password-file", Path("pw")},
                     cert);
  EXPECT_EXIT_STATUS(r, 0);
  EXPECT_NE(r.out.find("certID: "), std::string::npos) << r.out;
  r = Pyx({"load", "--cert", Path("cert/signCert.der"), "--key", "-",
           "--password-file", Path("pw")},
          key);
  EXPECT_EXIT_STATUS(r, 0);
  EXPECT_NE(r.out.find("certID: "), std::string::npos) << r.out;

  r = Pyx({"load", "--cert", "-", "--key", "-", "--password-file", Path("pw")},
          cert);
  EXPECT_EXIT_STATUS(r, 2);
  EXPECT_NE(r.err.find("standard input can carry only one"), std::string::npos)
      << r.err;
  r = Pyx({"sign", "--cert", "-", "--key", Path("cert/signPri.key"),
           "--password-file", Path("pw")},
          cert);
  EXPECT_EXIT_STATUS(r, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("standard input cannot carry both"), std::string::npos)
      << r.err;
}

TEST_F(PyxCli, LoadShowsTheCertificate) {
  const ToolResult r = Pyx({"load"}, CertArgs());
  EXPECT_EXIT_STATUS(r, 0);
  EXPECT_NE(r.out.find("certID: "), std::string::npos) << r.out;
  // The name is compared as UTF-8 bytes, three for each of its three syllables. Output left in
  // CP949 would have two bytes per syllable and not match.
  EXPECT_NE(r.out.find("subject: CN=\xED\x99\x8D\xEA\xB8\xB8\xEB\x8F\x99()"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("issuer: CN=Wendrel Test CA"), std::string::npos);

  const ToolResult j = Pyx({"load", "--json"}, CertArgs());
  EXPECT_EXIT_STATUS(j, 0);
  // Fixes the order of the first two JSON fields as well as their names, because the match is a
  // plain prefix.
  EXPECT_EQ(j.out.rfind("{\"ok\":true,\"certID\":\"", 0), 0u) << j.out;
  EXPECT_NE(j.out.find("\"policy\":\"1.2.410.200004.5.2.1.2\""),
            std::string::npos);
}

TEST_F(PyxCli, KeyManagementPair) {
  ToolResult r =
      Pyx({"info", "--field", "encryptCertPEM", "--km-cert",
           Path("cert/kmCert.der"), "--km-key", Path("cert/kmPri.key")},
          CertArgs());
  EXPECT_EXIT_STATUS(r, 0);
  // Asks for a plausible size, not for exact content, because the key tool makes a new certificate
  // for each run of the suite.
  EXPECT_GT(Trim(r.out).size(), 100u) << r.out;
  // Without the pair the field is empty, which the library reports.
  r = Pyx({"info", "--field", "encryptCertPEM"}, CertArgs());
  EXPECT_EXIT_STATUS(r, 1);
  EXPECT_NE(r.err.find(": 2005 "), std::string::npos) << r.err;
  // Half of a pair is a mistake in the command line, so the status is 2 and not the 1 of a library
  // failure.
  r = Pyx({"load", "--km-cert", Path("cert/kmCert.der")}, CertArgs());
  EXPECT_EXIT_STATUS(r, 2);
}

TEST_F(PyxCli, ExpiredCertificateNeedsAllowExpired) {
  // The password file is the right one for this key, so the expiry is what separates the failing
  // run from the passing one. Both runs use the same list and differ in --allow-expired alone.
  const std::vector<std::string> old = {
      "--cert",          Path("old/signCert.der"),
      "--key",           Path("old/signPri.key"),
      "--password-file", Path("pw")};
  ToolResult r = Pyx({"load"}, old);
  EXPECT_EXIT_STATUS(r, 1);
  EXPECT_NE(r.err.find(": 2006 "), std::string::npos) << r.err;
  r = Pyx({"load", "--allow-expired"}, old);
  EXPECT_EXIT_STATUS(r, 0);
  EXPECT_NE(r.out.find("certID: "), std::string::npos) << r.out;
}

TEST_F(PyxCli, PasswordIsNeverShown) {
  for (const char* command : {"load", "info"}) {
    SCOPED_TRACE(command);
    const ToolResult r = Pyx({command}, CertArgs());
    EXPECT_EXIT_STATUS(r, 0);
    // Looks at both streams at once, so the password may appear neither in the results nor in a
    // message.
    EXPECT_EQ((r.out + r.err).find(kPassword), std::string::npos);
  }
}

TEST_F(PyxCli, PasswordSources) {
  const std::vector<std::string> files = {"--cert", Path("cert/signCert.der"),
                                          "--key", Path("cert/signPri.key")};
  // From a descriptor: standard input here.
  ToolResult r =
      Pyx({"load", "--password-fd", "0"}, files, std::string(kPassword) + "\n");
  EXPECT_EXIT_STATUS(r, 0);
  // CR LF line ends are taken off too.
  WriteText(Path("pw-crlf"), std::string(kPassword) + "\r\n");
  r = Pyx({"load", "--password-file", Path("pw-crlf")}, files);
  EXPECT_EXIT_STATUS(r, 0);
  // No terminal and no file: a clear error, not a hang; the command line
  // lacks something, so it is a usage error.
  r = Pyx({"load"}, files);
  EXPECT_EXIT_STATUS(r, 2);
  EXPECT_EQ(r.err.rfind("pyx load: the key is encrypted: no password given, "
                        "and there is no terminal to ask on; use "
                        "--password-file or --password-fd\n",
                        0),
            0u)
      << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(PyxCli, LibraryFailuresCarryCodeAndUtf8Message) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* code;
    const char* message;  // UTF-8, converted by pyx
  };
  // Each input is well formed enough to get past pyx's own checks and fail in the library. "AAAA"
  // is valid Base64 but holds three bytes that are no PKCS #7 message. "0011" is valid hex but
  // gives a key of 2 bytes where SEED takes 16, hence status 1, while the non-hex "zz" in
  // UsageErrorsExitTwo gives 2.
  const Case kTests[] = {
      {"wrong password",
       {"load", "--cert", Path("cert/signCert.der"), "--key",
        Path("cert/signPri.key"), "--password-file", Path("bad-pw")},
       "2006",
       "\xEC\x9D\xB8\xEC\xA6\x9D\xEC\x84\x9C \xEC\x84\xA0\xED\x83\x9D(\xEC\x9E"
       "\x85\xEB\xA0\xA5) \xEC\x8B\x9C \xEC\x97\x90\xEB\x9F\xAC\xEA\xB0\x80 "
       "\xEB\xB0\x9C\xEC\x83\x9D\xED\x96\x88\xEC\x8A\xB5\xEB\x8B\x88\xEB\x8B"
       "\xA4."},
      {"bad PKCS #7",
       {"pkcs7-verify", "--text", "AAAA"},
       "3102",
       "\xEC\xA0\x84\xEC\x9E\x90\xEC\x84\x9C\xEB\xAA\x85 \xEA\xB2\x80\xEC\xA6"
       "\x9D\xEC\x97\x90 \xEC\x8B\xA4\xED\x8C\xA8\xED\x95\x98\xEC\x98\x80\xEC"
       "\x8A\xB5\xEB\x8B\x88\xEB\x8B\xA4."},
      {"short SEED key",
       {"encrypt", "--algorithm", "SEED-CBC", "--key", "0011", "--iv",
        "00112233445566778899aabbccddeeff", "--text", "x"},
       "1051",
       "\xEC\x9C\xA0\xED\x9A\xA8\xED\x95\x98\xEC\xA7\x80 \xEC\x95\x8A\xEC\x9D"
       "\x80 \xEC\x9E\x85\xEB\xA0\xA5\xEA\xB0\x92\xEC\x9E\x85\xEB\x8B\x88\xEB"
       "\x8B\xA4."},
  };
  for (const Case& c : kTests) {
    SCOPED_TRACE(c.name);
    ToolResult r = Pyx(c.args);
    EXPECT_EXIT_STATUS(r, 1);
    EXPECT_NE(r.err.find(std::string(": ") + c.code + " " + c.message),
              std::string::npos)
        << r.err;
    // The same failure is run again with --json. The status stays 1, but the code and message now
    // have to be on standard output, with the code as a bare number.
    std::vector<std::string> json = c.args;
    json.push_back("--json");
    r = Pyx(json);
    EXPECT_EXIT_STATUS(r, 1);
    EXPECT_EQ(r.out.rfind(std::string("{\"ok\":false,\"code\":") + c.code, 0),
              0u)
        << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  }
}

TEST_F(PyxCli, SignAndVerifyTexts) {
  const ToolResult sig = Pyx({"sign", "--text", "hello"}, CertArgs());
  EXPECT_EXIT_STATUS(sig, 0);
  // Trimmed for use as a command line argument. The file hello.sig keeps the line end pyx printed,
  // so the row that reads it also checks that a trailing newline does no harm.
  const std::string signature = Trim(sig.out);
  ASSERT_FALSE(signature.empty());
  WriteText(Path("hello.txt"), "hello");
  WriteText(Path("hello.sig"), sig.out);

  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    int status;
    // An empty code is found in any text, so rows that expect success are checked by their status
    // alone.
    const char* code;
  };
  const std::string cert = Path("cert/signCert.der");
  // All rows reuse the one signature over "hello". The failing rows show that the code depends on
  // how the certificate is given: 3103 when it is named alone, 3102 when it is loaded together
  // with its key.
  const std::vector<Case> kTests = {
      {"certificate only",
       {"verify", "--cert", cert, "--text", "hello", "--signature", signature},
       "",
       0,
       ""},
      {"from a file",
       {"verify", "--cert", cert, "--in", Path("hello.txt"), "--signature-file",
        Path("hello.sig")},
       "",
       0,
       ""},
      {"from stdin",
       {"verify", "--cert", cert, "--signature", signature},
       "hello",
       0,
       ""},
      {"changed text",
       {"verify", "--cert", cert, "--text", "hellO", "--signature", signature},
       "",
       1,
       ": 3103 "},
      {"loaded certificate",
       {"verify", "--cert", cert, "--key", Path("cert/signPri.key"),
        "--password-file", Path("pw"), "--text", "hello", "--signature",
        signature},
       "",
       0,
       ""},
      {"loaded, changed",
       {"verify", "--cert", cert, "--key", Path("cert/signPri.key"),
        "--password-file", Path("pw"), "--text", "x", "--signature", signature},
       "",
       1,
       ": 3102 "},
  };
  for (const Case& c : kTests) {
    SCOPED_TRACE(c.name);
    const ToolResult r = Pyx(c.args, c.input);
    EXPECT_EXIT_STATUS(r, c.status);
    EXPECT_NE(r.err.find(c.code), std::string::npos) << r.err;
  }
  // Data holding a NUL would be signed only up to it: refused.
  const ToolResult nul = Pyx({"sign"}, CertArgs(), std::string("ab\0cd", 5));
  // The string above is built with its length, 5, because a plain literal would end at the NUL and
  // pass as "ab".
  EXPECT_EXIT_STATUS(nul, 2);
}

// Signs the same text as Base64, PEM and DER and verifies each one. The verify calls name no
// format, so pyx has to recognise all three by itself, from standard input as well as from a file.
TEST_F(PyxCli, Pkcs7RoundTrips) {
  const ToolResult b64 =
      Pyx({"pkcs7-sign", "--text", "signed text"}, CertArgs());
  EXPECT_EXIT_STATUS(b64, 0);
  ToolResult r = Pyx({"pkcs7-verify"}, Trim(b64.out));
  EXPECT_EXIT_STATUS(r, 0);

  r = Pyx({"pkcs7-sign", "--text", "signed text", "--pem"}, CertArgs());
  EXPECT_EXIT_STATUS(r, 0);
  EXPECT_EQ(r.out.rfind("-----BEGIN PKCS7-----\n", 0), 0u) << r.out;
  EXPECT_EXIT_STATUS(Pyx({"pkcs7-verify"}, r.out), 0);

  r = Pyx(
      {"pkcs7-sign", "--text", "signed text", "--der", "--out", Path("p7.der")},
      CertArgs());
  EXPECT_EXIT_STATUS(r, 0);
  EXPECT_EXIT_STATUS(Pyx({"pkcs7-verify", "--in", Path("p7.der")}), 0);

  std::string broken = ReadText(Path("p7.der"));
  // XOR with a value other than zero is certain to change the byte, and the length of the message
  // stays the same.
  broken[broken.size() - 5] ^= 0x55;
  WriteText(Path("p7-broken.der"), broken);
  r = Pyx({"pkcs7-verify", "--in", Path("p7-broken.der")});
  EXPECT_EXIT_STATUS(r, 1);
  EXPECT_NE(r.err.find(": 3102 "), std::string::npos) << r.err;
}

TEST_F(PyxCli, FileSignatures) {
  std::string content(200000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) {
    content[i] = static_cast<char>(i * 31);
  }
  WriteText(Path("doc.bin"), content);
  ToolResult r =
      Pyx({"sign-file", "--in", Path("doc.bin"), "--out", Path("doc.sig")},
          CertArgs());
  EXPECT_EXIT_STATUS(r, 0);
  EXPECT_TRUE(fs::exists(Path("doc.sig")));
  r = Pyx(
      {"verify-file", "--in", Path("doc.bin"), "--signature", Path("doc.sig")},
      CertArgs());
  EXPECT_EXIT_STATUS(r, 0);

  WriteText(Path("doc2.bin"), content + "!");
  r = Pyx(
      {"verify-file", "--in", Path("doc2.bin"), "--signature", Path("doc.sig")},
      CertArgs());
  EXPECT_EXIT_STATUS(r, 1);

  // Without --out the signature is printed.
  r = Pyx({"sign-file", "--in", Path("doc.bin")}, CertArgs());
  EXPECT_EXIT_STATUS(r, 0);
  EXPECT_FALSE(Trim(r.out).empty());
}

TEST_F(PyxCli, CipherRoundTrips) {
  WriteText(Path("key16"), "00112233445566778899aabbccddeeff\n");
  const std::string iv = "0f0e0d0c0b0a09080706050403020100";
  struct Case {
    const char* algorithm;
    bool needsIv;
  };
  const Case kTests[] = {
      {"SEED-CBC", true},
      {"ARIA-128-CBC", true},
      {"SEED-ECB", false},
  };
  const std::string plain = "plain \xED\x85\x8D\xEC\x8A\xA4\xED\x8A\xB8 data";
  WriteText(Path("plain.txt"), plain);
  for (const Case& c : kTests) {
    SCOPED_TRACE(c.algorithm);
    std::vector<std::string> common = {"--algorithm", c.algorithm, "--key-file",
                                       Path("key16")};
    if (c.needsIv) {
      common.push_back("--iv");
      common.push_back(iv);
    }
    ToolResult enc =
        Pyx({"encrypt", "--in", Path("plain.txt"), "--out", Path("ct.bin")},
            common);
    EXPECT_EXIT_STATUS(enc, 0);
    ToolResult dec = Pyx({"decrypt", "--in", Path("ct.bin")}, common);
    EXPECT_EXIT_STATUS(dec, 0);
    EXPECT_EQ(dec.out, plain);
    // Hex in and out, through standard input.
    enc = Pyx({"encrypt", "--hex"}, common, plain);
    EXPECT_EXIT_STATUS(enc, 0);
    dec = Pyx({"decrypt", "--in-hex", "--json"}, common, enc.out);
    EXPECT_EXIT_STATUS(dec, 0);
    EXPECT_NE(dec.out.find("\"length\":" + std::to_string(plain.size())),
              std::string::npos)
        << dec.out;
  }
  // The wrong key does not give the plaintext back: the padding it leaves
  // is refused, and nothing reaches standard output.
  WriteText(Path("key16b"), "ffeeddccbbaa99887766554433221100");
  const ToolResult dec =
      Pyx({"decrypt", "--algorithm", "SEED-CBC", "--key-file", Path("key16b"),
           "--iv", iv, "--in", Path("ct.bin")});
  EXPECT_EXIT_STATUS(dec, 1);
  EXPECT_EQ(dec.out, "");
  EXPECT_NE(dec.err.find(": 3302 "), std::string::npos) << dec.err;
  EXPECT_NE(dec.err.find("wrong key or corrupt ciphertext"), std::string::npos)
      << dec.err;
}

#if defined(OPENSSL_PATH)
// Inputs larger than the pieces pyx cuts them into (4 MiB) come out as the
// bytes of one pass over the whole, as `openssl enc` gives them, whether
// they come from a file or standard input, and decrypt back to themselves.
TEST_F(PyxCli, LargeInputsStreamToOpensslsBytes) {
  std::string plain(9 * 1024 * 1024 + 5, '\0');
  uint32_t x = 12345;
  for (char& c : plain) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  WriteText(Path("big.bin"), plain);
  WriteText(Path("k16"), "00112233445566778899aabbccddeeff");
  WriteText(Path("k24"), "00112233445566778899aabbccddeeff0011223344556677");
  struct Case {
    const char* algorithm;
    const char* openssl;
    const char* keyFile;
    const char* iv;  // empty for ECB
  };
  const Case kTests[] = {
      {"SEED-CBC", "seed-cbc", "k16", "0f0e0d0c0b0a09080706050403020100"},
      {"ARIA-128-CBC", "aria-128-cbc", "k16",
       "0f0e0d0c0b0a09080706050403020100"},
      {"SEED/CBC/PKCS5Padding", "seed-cbc", "k16",
       "000102030405060708090a0b0c0d0e0f"},
      {"AES-128-ECB", "aes-128-ecb", "k16", ""},
      {"AES-128-OFB", "aes-128-ofb", "k16",
       "0f0e0d0c0b0a09080706050403020100"},
      {"DES-EDE3-CFB", "des-ede3-cfb", "k24", "0102030405060708"},
  };
  for (const Case& c : kTests) {
    SCOPED_TRACE(c.algorithm);
    std::vector<std::string> common = {"--algorithm", c.algorithm,
                                       "--key-file", Path(c.keyFile)};
    std::vector<std::string> opensslArgs = {
        OPENSSL_PATH, "enc", std::string("-") + c.openssl, "-provider",
        "legacy",     "-provider", "default", "-K",
        ReadText(Path(c.keyFile)), "-in", Path("big.bin")};
    if (*c.iv != '\0') {
      common.insert(common.end(), {"--iv", c.iv});
      opensslArgs.insert(opensslArgs.end(), {"-iv", c.iv});
    }
    const ToolResult reference = RunTool(opensslArgs);
    ASSERT_EQ(reference.status, 0) << reference.err;

    ToolResult r = Pyx({"encrypt", "--in", Path("big.bin"), "--out",
                        Path("big.enc")},
                       common);
    EXPECT_EXIT_STATUS(r, 0);
    EXPECT_TRUE(ReadText(Path("big.enc")) == reference.out);
    EXPECT_NE(r.out.find("length: " + std::to_string(reference.out.size())),
              std::string::npos)
        << r.out;

    r = Pyx({"encrypt"}, common, plain);
    EXPECT_EXIT_STATUS(r, 0);
    EXPECT_TRUE(r.out == reference.out);

    r = Pyx({"decrypt", "--in", Path("big.enc")}, common);
    EXPECT_EXIT_STATUS(r, 0);
    EXPECT_TRUE(r.out == plain);
  }
  // A plaintext of whole pieces: its ciphertext's last piece would be the
  // padding block alone.
  WriteText(Path("whole.bin"), plain.substr(0, 8 * 1024 * 1024));
  for (const char* algorithm : {"AES-128-CBC", "SEED-ECB"}) {
    SCOPED_TRACE(algorithm);
    const std::vector<std::string> common = {
        "--algorithm", algorithm, "--key-file", Path("k16"), "--iv",
        "0f0e0d0c0b0a09080706050403020100"};
    ToolResult r = Pyx({"encrypt", "--in", Path("whole.bin"), "--out",
                        Path("whole.enc")},
                       common);
    EXPECT_EXIT_STATUS(r, 0);
    r = Pyx({"decrypt", "--in", Path("whole.enc")}, common);
    EXPECT_EXIT_STATUS(r, 0);
    EXPECT_TRUE(r.out == plain.substr(0, 8 * 1024 * 1024)) << r.err;
  }
  // A wrong key fails the last piece, and so the whole decryption: the
  // output file is never made.
  WriteText(Path("k16b"), "ffeeddccbbaa99887766554433221100");
  const ToolResult r =
      Pyx({"decrypt", "--algorithm", "SEED-CBC", "--key-file", Path("k16b"),
           "--iv", "0f0e0d0c0b0a09080706050403020100", "--in",
           Path("big.enc"), "--out", Path("wrong.out")});
  EXPECT_EXIT_STATUS(r, 1);
  EXPECT_FALSE(fs::exists(Path("wrong.out")));
}
#endif

TEST_F(PyxCli, ValidationReportsTheCause) {
  // The key tool's certificate names no revocation list and this test
  // trusts no CA: validation must fail with a validation code.
  const ToolResult r = Pyx({"validate"}, CertArgs());
  EXPECT_EXIT_STATUS(r, 1);
  // Validation fails for want of a trusted root, before any list is read.
  EXPECT_NE(r.err.find(": 1407 "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("no trusted root certificate"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("(Engine error 347145216)"), std::string::npos) << r.err;
}

// The same validation with the certificate alone: no key, no password, the
// library's code and the Engine's reason.
TEST_F(PyxCli, ValidationOfTheCertificateAloneReportsTheCause) {
  const std::string reason = "no trusted root certificate in \"" +
                             Path("home") +
                             "/.config/qor/trust/\" (Engine error 347145216)";
  ToolResult r = Pyx({"validate", "--cert", Path("cert/signCert.der")});
  EXPECT_EXIT_STATUS(r, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "pyx validate: the certificate is not valid: 1407; reason: " +
                reason + "\n");
  r = Pyx({"validate", "--json", "--cert", Path("cert/signCert.der")});
  EXPECT_EXIT_STATUS(r, 1);
  EXPECT_EQ(r.out,
            "{\"ok\":false,\"code\":1407,\"message\":\"the certificate is "
            "not valid: 1407\",\"detail\":\"no trusted root certificate in "
            "\\\"" +
                Path("home") +
                "/.config/qor/trust/\\\" (Engine error "
                "347145216)\",\"engineCode\":347145216}\n");
  // A file that holds no certificate is the Engine's to refuse; a missing
  // one is pyx's.
  r = Pyx({"validate", "--cert", Path("pw")});
  EXPECT_EXIT_STATUS(r, 1);
  EXPECT_EQ(r.err,
            "pyx validate: the certificate is not valid: 1401; reason: cert is "
            "not a Base64 DER or PEM certificate (Engine error 368771585)\n");
  r = Pyx({"validate", "--cert", Path("missing.der")});
  EXPECT_EXIT_STATUS(r, 3);
  EXPECT_EQ(r.err, "pyx validate: cannot read " + Path("missing.der") +
                       ": No such file or directory\n");
}

#ifdef PYX_TEST_ENGINE_WITHOUT_83
// An Engine that predates the entry for a certificate alone: pyx says so
// and what to do instead. The recording Engine of the library's tests has
// no ordinal 83; it goes beside a copy of the library, which loads its
// companions from its own folder.
TEST_F(PyxCli, ValidationAloneNeedsTheEngineEntry) {
  const std::string lib = Path("old-engine-lib");
  fs::create_directories(lib);
  fs::copy_file(PYX_TEST_LIBRARY, lib + "/libwendrelPyx.so.1");
  fs::copy_file(PYX_TEST_ENGINE_WITHOUT_83, lib + "/QorModule64.dll");
  fs::copy_file(PYX_TEST_DIALOG, lib + "/TavloDialog64.dll");
  setenv("LD_LIBRARY_PATH", lib.c_str(), 1);
  const ToolResult r = Pyx({"validate", "--cert", Path("cert/signCert.der")});
  const ToolResult version = Pyx({"--version"});
  unsetenv("LD_LIBRARY_PATH");
  // The copy of the library is the one loaded.
  EXPECT_NE(version.out.find("library: " + lib + " "), std::string::npos)
      << version.out;
  EXPECT_EXIT_STATUS(r, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("pyx validate: the Engine in " + lib +
                            " cannot validate a certificate without its key "
                            "(it lacks ordinal 83): give the key as well "
                            "(--key, --select or --dialog)\n",
                        0),
            0u)
      << r.err;
}
#endif

#if defined(TSA_SERVER_PATH) && defined(OPENSSL_PATH)
// A user certificate of a CA that serves its revocation list over loopback
// HTTP, made with openssl's CA database so that it can be revoked.
class ServedCa {
 public:
  // The files live in `dir` under names starting with `name`.
  ServedCa(const std::string& dir, const std::string& name,
           const std::string& passwordFile)
      : www_(dir + "/" + name + "-www"), db_(dir + "/" + name + "-db") {
    fs::create_directories(www_);
    std::string ready;
    files_.emplace(std::vector<std::string>{TSA_SERVER_PATH, "--listen",
                                            "127.0.0.1:0", "--serve-dir", www_},
                   "listening ", ready);
    const std::string crlUrl =
        "http://127.0.0.1:" + ready.substr(ready.rfind(':') + 1) + "/ca.crl";
    user_ = dir + "/" + name + "-user";
    const ToolResult keygen =
        RunTool({NPKI_KEYGEN_PATH, "--out", user_, "--password-file",
                 passwordFile, "--crl-url", crlUrl});
    EXPECT_EQ(keygen.status, 0) << keygen.err;
    ca_ = user_ + "-ca";
    fs::create_directories(db_);
    WriteText(db_ + "/index.txt", "");
    WriteText(db_ + "/crlnumber", "01\n");
    WriteText(db_ + "/ca.cnf", "[ ca ]\ndefault_ca = t\n[ t ]\ndatabase = " +
                                   db_ + "/index.txt\ncrlnumber = " + db_ +
                                   "/crlnumber\ndefault_md = sha256\n"
                                   "default_crl_days = 7\n");
    OpenSsl(
        {"x509", "-inform", "DER", "-in", ca_ + "/ca.der", "-out", CaPem()});
    OpenSsl({"x509", "-inform", "DER", "-in", user_ + "/signCert.der", "-out",
             db_ + "/user.pem"});
    PublishList();
  }

  const std::string& user() const { return user_; }
  std::string CaPem() const { return db_ + "/ca.pem"; }

  // The CA revokes the user certificate and serves the new list.
  void RevokeUser() {
    OpenSsl({"ca", "-batch", "-config", db_ + "/ca.cnf", "-keyfile",
             ca_ + "/ca-key.pem", "-cert", CaPem(), "-revoke",
             db_ + "/user.pem"});
    PublishList();
  }

 private:
  static void OpenSsl(std::vector<std::string> args) {
    args.insert(args.begin(), OPENSSL_PATH);
    const ToolResult r = RunTool(args);
    EXPECT_EQ(r.status, 0) << r.err;
  }
  void PublishList() {
    OpenSsl({"ca", "-batch", "-config", db_ + "/ca.cnf", "-gencrl", "-keyfile",
             ca_ + "/ca-key.pem", "-cert", CaPem(), "-out",
             db_ + "/ca.crl.pem"});
    OpenSsl({"crl", "-in", db_ + "/ca.crl.pem", "-outform", "DER", "-out",
             www_ + "/ca.crl"});
  }

  std::string www_, db_, user_, ca_;
  std::optional<BackgroundProcess> files_;
};

// A revocation list the Engine cached stays in use while it is current;
// --refresh ignores it for one run and reads the list the CA serves now.
TEST_F(PyxCli, ValidateRefreshIgnoresTheCachedList) {
  ServedCa ca(*dir_, "refresh", Path("pw"));
  fs::create_directories(Path("refresh-trust"));
  fs::copy_file(ca.CaPem(), Path("refresh-trust/ca.pem"));
  setenv("QOR_TRUST_DIR", Path("refresh-trust").c_str(), 1);
  setenv("QOR_CRL_CACHE_DIR", Path("refresh-cache").c_str(), 1);
  const std::vector<std::string> user = {
      "--cert",          ca.user() + "/signCert.der",
      "--key",           ca.user() + "/signPri.key",
      "--password-file", Path("pw")};

  EXPECT_EXIT_STATUS(Pyx({"validate"}, user), 0);
  ca.RevokeUser();
  // The cached list is still current: the revocation is not seen.
  EXPECT_EXIT_STATUS(Pyx({"validate"}, user), 0);
  const ToolResult refreshed = Pyx({"validate", "--refresh"}, user);
  EXPECT_EXIT_STATUS(refreshed, 1);
  EXPECT_NE(refreshed.err.find("revoked"), std::string::npos) << refreshed.err;
  // The user's own cache was left as it was: still the old list.
  EXPECT_EXIT_STATUS(Pyx({"validate"}, user), 0);

  unsetenv("QOR_TRUST_DIR");
  setenv("QOR_CRL_CACHE_DIR", (*dir_ + "/crl-cache").c_str(), 1);
}

// Whoever receives a signed file validates the signer's certificate with
// the certificate alone: the same outcomes, codes and reasons as with its
// key, the cache and --refresh included.
TEST_F(PyxCli, ValidateTheCertificateAlone) {
  ServedCa ca(*dir_, "alone", Path("pw"));
  fs::create_directories(Path("alone-trust"));
  fs::copy_file(ca.CaPem(), Path("alone-trust/ca.pem"));
  setenv("QOR_TRUST_DIR", Path("alone-trust").c_str(), 1);
  setenv("QOR_CRL_CACHE_DIR", Path("alone-cache").c_str(), 1);
  const std::string cert = ca.user() + "/signCert.der";
  const std::vector<std::string> alone = {"--cert", cert};
  const std::vector<std::string> withKey = {
      "--cert",          cert,      "--key", ca.user() + "/signPri.key",
      "--password-file", Path("pw")};
  // What follows "; reason: " on the line of a failure.
  const auto reasonOf = [](const ToolResult& r) {
    const std::size_t at = r.err.find("; reason: ");
    return at == std::string::npos ? std::string("(no reason)")
                                   : r.err.substr(at + 10);
  };

  ToolResult r = Pyx({"validate"}, alone);
  EXPECT_EXIT_STATUS(r, 0);
  EXPECT_EQ(r.out, Pyx({"validate"}, withKey).out);
  EXPECT_EQ(r.out, "valid: yes\n");
  EXPECT_EQ(r.err, "");
  r = Pyx({"validate", "--json"}, alone);
  EXPECT_EXIT_STATUS(r, 0);
  EXPECT_EQ(r.out, "{\"ok\":true,\"valid\":true}\n");
  // PEM, and standard input, as every certificate file is read.
  const ToolResult pem =
      RunTool({OPENSSL_PATH, "x509", "-inform", "DER", "-in", cert});
  ASSERT_EQ(pem.status, 0) << pem.err;
  WriteText(Path("alone-user.pem"), pem.out);
  EXPECT_EXIT_STATUS(Pyx({"validate", "--cert", Path("alone-user.pem")}), 0);
  EXPECT_EXIT_STATUS(Pyx({"validate", "--cert", "-"}, ReadText(cert)), 0);

  ca.RevokeUser();
  // The cached list is still current for both forms.
  EXPECT_EXIT_STATUS(Pyx({"validate"}, alone), 0);
  const ToolResult keyed = Pyx({"validate", "--refresh"}, withKey);
  EXPECT_EXIT_STATUS(keyed, 1);
  r = Pyx({"validate", "--refresh"}, alone);
  EXPECT_EXIT_STATUS(r, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(reasonOf(r).find("revoked (Engine error 347156992)\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err,
            "pyx validate: the certificate is not valid: 1406; reason: " +
                reasonOf(keyed));
  EXPECT_NE(keyed.err.find(": 1406 "), std::string::npos) << keyed.err;
  r = Pyx({"validate", "--refresh", "--json"}, alone);
  EXPECT_EXIT_STATUS(r, 1);
  EXPECT_EQ(r.out.rfind("{\"ok\":false,\"code\":1406,\"message\":\"the "
                        "certificate is not valid: 1406\",\"detail\":",
                        0),
            0u)
      << r.out;
  EXPECT_NE(r.out.find(",\"engineCode\":347156992}\n"), std::string::npos)
      << r.out;
  // --refresh left the user's cache as it was.
  EXPECT_EXIT_STATUS(Pyx({"validate"}, alone), 0);

  // A root the trust folder does not hold: another CA's certificate there.
  fs::remove(Path("alone-trust/ca.pem"));
  fs::copy_file(Path("cert-ca/ca.der"), Path("alone-trust/other-ca.der"));
  // The certificate names no URL for its issuer, so the Engine cannot fetch
  // one: the issuer is not trusted and cannot be had.
  const ToolResult untrustedKeyed = Pyx({"validate"}, withKey);
  EXPECT_EXIT_STATUS(untrustedKeyed, 1);
  EXPECT_NE(untrustedKeyed.err.find(": 1402 "), std::string::npos)
      << untrustedKeyed.err;
  r = Pyx({"validate"}, alone);
  EXPECT_EXIT_STATUS(r, 1);
  EXPECT_NE(reasonOf(r).find("is not trusted and no caIssuers URL names it "
                             "(Engine error 347149056)\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err,
            "pyx validate: the certificate is not valid: 1402; reason: " +
                reasonOf(untrustedKeyed));

  unsetenv("QOR_TRUST_DIR");
  setenv("QOR_CRL_CACHE_DIR", (*dir_ + "/crl-cache").c_str(), 1);
}
#endif

TEST_F(PyxCli, ConfigurationFiles) {
  const std::string folder = Path("config");
  ToolResult r = Pyx({"policy", "save", "--folder", folder, "--any-view", "Y",
                      "--allow-expired", "N"});
  EXPECT_EXIT_STATUS(r, 0);
  EXPECT_NE(ReadText(folder + "/policy.ini").find("allowExpired=N"),
            std::string::npos);
  r = Pyx({"policy", "load", "--file", folder + "/policy.ini"});
  EXPECT_EXIT_STATUS(r, 0);
  r = Pyx({"policy", "save", "--folder", folder, "--any-view", "yes",
           "--allow-expired", "N"});
  EXPECT_EXIT_STATUS(r, 1);
  EXPECT_NE(r.err.find(": 1109 "), std::string::npos) << r.err;
  r = Pyx({"policy", "load", "--folder", folder, "--suffix", "none"});
  EXPECT_EXIT_STATUS(r, 1);
  EXPECT_NE(r.err.find(": 1106 "), std::string::npos) << r.err;

  WriteText(Path("tsa-pw"), "tsa secret\n");
  r = Pyx({"tsa", "save", "--folder", folder, "--suffix", "t", "--url",
           "http://127.0.0.1/", "--port", "3318", "--user", "me",
           "--password-file", Path("tsa-pw")});
  EXPECT_EXIT_STATUS(r, 0);
  const std::string tsaFile = folder + "/tsa_t.ini";
  EXPECT_NE(ReadText(tsaFile).find("Port=3318"), std::string::npos);
  EXPECT_EQ(fs::status(tsaFile).permissions() & fs::perms::others_read,
            fs::perms::none)
      << "the TSA list holds a password";
  EXPECT_EQ((r.out + r.err).find("tsa secret"), std::string::npos);
  EXPECT_EXIT_STATUS(Pyx({"tsa", "load", "--file", tsaFile}), 0);
}

#ifdef TSA_SERVER_PATH
TEST_F(PyxCli, TimestampsFromTheTestServer) {
  WriteText(Path("tsa-account"), "stamp secret\n");
  WriteText(Path("tsa-wrong"), "not the secret\n");
  std::string ready;
  BackgroundProcess server({TSA_SERVER_PATH, "--listen", "127.0.0.1:0",
                            "--state-dir", Path("tsa-state"), "--user", "kim",
                            "--password-file", Path("tsa-account")},
                           "listening ", ready);
  const std::string port = ready.substr(ready.rfind(':') + 1);
  const std::vector<std::string> server1 = {
      "--url", "http://127.0.0.1/", "--port", port, "--user", "kim"};

  ToolResult r =
      Pyx({"timestamp", "--text", "stamp me", "--out", Path("stamp.tsr"),
           "--password-file", Path("tsa-account")},
          server1);
  EXPECT_EXIT_STATUS(r, 0);
  EXPECT_GT(fs::file_size(Path("stamp.tsr")), 100u);
  EXPECT_EQ((r.out + r.err).find("stamp secret"), std::string::npos);
  if (const std::optional<std::string> openssl = FindOnPath("openssl")) {
    WriteText(Path("stamp.txt"), "stamp me");
    const ToolResult v =
        RunTool({*openssl, "ts", "-verify", "-data", Path("stamp.txt"), "-in",
                 Path("stamp.tsr"), "-CAfile", Path("tsa-state/tsa-ca.pem"),
                 "-untrusted", Path("tsa-state/tsa-cert.pem")});
    EXPECT_EQ(v.status, 0) << v.out << v.err;
  }

  // The wrong account password: the server refuses, pyx says so.
  r = Pyx(
      {"timestamp", "--text", "stamp me", "--password-file", Path("tsa-wrong")},
      server1);
  EXPECT_EXIT_STATUS(r, 1);
  EXPECT_NE(r.err.find(": 1507 "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("answered HTTP status 401"), std::string::npos) << r.err;

  // The port written in the URL, no --port beside it.
  r = Pyx({"timestamp", "--text", "stamp me", "--url",
           "http://127.0.0.1:" + port + "/", "--user", "kim", "--password-file",
           Path("tsa-account")});
  EXPECT_EXIT_STATUS(r, 0);
  EXPECT_GT(Trim(r.out).size(), 100u);

  // Through a saved TSA list, Base64 on standard output.
  r = Pyx({"tsa", "save", "--file", Path("tsa-list/tsa.ini"), "--password-file",
           Path("tsa-account")},
          server1);
  EXPECT_EXIT_STATUS(r, 0);
  r = Pyx({"timestamp", "--tsa-file", Path("tsa-list/tsa.ini")}, "stdin text");
  EXPECT_EXIT_STATUS(r, 0);
  EXPECT_GT(Trim(r.out).size(), 100u);
}
#endif

// True when `text` is UTF-8 throughout: a CP949 message would not be.
bool IsUtf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The length follows from the lead byte. Values from 80 to C1 cannot start a character and
    // give 0, which fails, as does a sequence that runs past the end. The bytes after the lead
    // must have the form 10xxxxxx.
    const std::size_t len = b < 0x80    ? 1
                            : b >= 0xf0 ? 4
                            : b >= 0xe0 ? 3
                            : b >= 0xc2 ? 2
                                        : 0;
    if (len == 0 || i + len > text.size()) {
      return false;
    }
    for (std::size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) {
        return false;
      }
    }
    i += len;
  }
  return true;
}

// Texts whose bytes the signature must cover exactly: Korean UTF-8, a
// character CP949 lacks, and bytes that are not UTF-8 at all.
struct ExactCase {
  // Shown by SCOPED_TRACE when a check fails; the bytes themselves may not be printable.
  const char* name;
  std::string bytes;
};
// The order matters: other tests take entry 1 as the Korean text that converts to CP949, and
// EucKrOnRequest takes entries 2 to 4 as those that do not. A new case belongs at the end.
const ExactCase kExactCases[] = {
    {"ascii", "hello"},
    {"korean", "\xEB\x98\xA0\xEB\xB0\xA9\xEA\xB0\x81\xED\x95\x98 hello"},
    {"emoji",
     "\xEB\x98\xA0\xEB\xB0\xA9\xEA\xB0\x81\xED\x95\x98 \xF0\x9F\x98\x80"},
    {"accent", "caf\xC3\xA9"},
    {"not utf-8", "p\xFFss\x80"},
};

TEST_F(PyxCli, SignaturesCoverTheExactBytes) {
  const std::optional<std::string> openssl = FindOnPath("openssl");
  if (!openssl) {
    GTEST_SKIP() << "no openssl to check against";
  }
  for (const ExactCase& c : kExactCases) {
    SCOPED_TRACE(c.name);
    const std::string data = Path("exact.txt");
    WriteText(data, c.bytes);
    // The raw format is needed because openssl reads the bare signature bytes, not Base64.
    ToolResult r = Pyx(
        {"sign", "--in", data, "--format", "raw", "--out", Path("exact.sig")},
        CertArgs());
    ASSERT_EQ(r.status, 0) << r.err;
    // openssl hashes the file itself, so this passes just when pyx signed exactly these bytes. A
    // round trip through pyx alone would not notice a conversion made the same way in both
    // directions.
    const ToolResult v =
        RunTool({*openssl, "dgst", "-sha256", "-verify", Path("pub.pem"),
                 "-signature", Path("exact.sig"), data});
    EXPECT_EQ(v.status, 0) << v.out << v.err;
    // A signature of these bytes is no signature of other bytes.
    r = Pyx({"verify", "--cert", Path("cert/signCert.der"), "--text",
             c.bytes + "!", "--format", "raw", "--signature-file",
             Path("exact.sig")});
    EXPECT_EXIT_STATUS(r, 1);
    // Data from standard input is taken as exactly.
    r = Pyx({"sign"}, CertArgs(), c.bytes);
    // An ASSERT, because the next call needs the printed signature.
    ASSERT_EQ(r.status, 0) << r.err;
    r = Pyx({"verify", "--cert", Path("cert/signCert.der"), "--in", data,
             "--signature", Trim(r.out)});
    EXPECT_EXIT_STATUS(r, 0);

    // PKCS #7 carries the same bytes as its content.
    r = Pyx({"pkcs7-sign", "--in", data, "--format", "raw", "--out",
             Path("exact.p7")},
            CertArgs());
    ASSERT_EQ(r.status, 0) << r.err;
    // -noverify leaves out the check of the signer's certificate chain, as openssl is given no
    // root here; the signature over the content is still checked.
    const ToolResult cms =
        RunTool({*openssl, "cms", "-verify", "-noverify", "-inform", "DER",
                 "-in", Path("exact.p7"), "-out", Path("exact.content")});
    EXPECT_EQ(cms.status, 0) << cms.err;
    EXPECT_EQ(ReadText(Path("exact.content")), c.bytes);
  }
}

// A file named by --in is mapped into memory, with a NUL after its last
// byte taken from its last page or a page of its own: the sizes around a
// page (4096 bytes here and on Windows) are where a faulty mapping would
// read past the file or lose its last byte.
TEST_F(PyxCli, FilesOfEverySizeAroundAPageAreSignedExactly) {
  const std::optional<std::string> openssl = FindOnPath("openssl");
  if (!openssl) {
    GTEST_SKIP() << "no openssl to check against";
  }
  for (std::size_t size : {1u, 4095u, 4096u, 4097u, 8192u, 65536u}) {
    SCOPED_TRACE(size);
    std::string bytes(size, 'a');
    for (std::size_t i = 0; i < size; ++i) {
      bytes[i] = static_cast<char>('a' + i % 26);
    }
    const std::string data = Path("paged.txt");
    WriteText(data, bytes);
    ToolResult r = Pyx(
        {"sign", "--in", data, "--format", "raw", "--out", Path("paged.sig")},
        CertArgs());
    ASSERT_EQ(r.status, 0) << r.err;
    const ToolResult v =
        RunTool({*openssl, "dgst", "-sha256", "-verify", Path("pub.pem"),
                 "-signature", Path("paged.sig"), data});
    EXPECT_EQ(v.status, 0) << v.out << v.err;
    r = Pyx({"pkcs7-sign", "--in", data, "--format", "raw", "--out",
             Path("paged.p7")},
            CertArgs());
    ASSERT_EQ(r.status, 0) << r.err;
    const ToolResult cms =
        RunTool({*openssl, "cms", "-verify", "-noverify", "-binary", "-inform",
                 "DER", "-in", Path("paged.p7"), "-out", Path("paged.out")});
    EXPECT_EQ(cms.status, 0) << cms.err;
    EXPECT_EQ(ReadText(Path("paged.out")), bytes);
    // A NUL as the file's very last byte is still seen.
    bytes.back() = '\0';
    WriteText(data, bytes);
    r = Pyx({"sign", "--in", data}, CertArgs());
    EXPECT_EXIT_STATUS(r, 2);
    EXPECT_NE(r.err.find("at byte " + std::to_string(size - 1)),
              std::string::npos)
        << r.err;
  }
}

TEST_F(PyxCli, EucKrOnRequest) {
  const std::optional<std::string> openssl = FindOnPath("openssl");
  if (!openssl) {
    GTEST_SKIP() << "no openssl to check against";
  }
  const std::string korean = kExactCases[1].bytes;
  // The same text in CP949 (the first syllable lies in its extension).
  const std::string cp949 = "\x8C\x63\xB9\xE6\xB0\xA2\xC7\xCF hello";
  WriteText(Path("euc.txt"), cp949);
  ToolResult r = Pyx({"sign", "--text", korean, "--encoding", "euc-kr",
                      "--format", "raw", "--out", Path("euc.sig")},
                     CertArgs());
  ASSERT_EQ(r.status, 0) << r.err;
  // Checked against the file with the CP949 bytes, which shows that the text was converted before
  // it was signed.
  const ToolResult v =
      RunTool({*openssl, "dgst", "-sha256", "-verify", Path("pub.pem"),
               "-signature", Path("euc.sig"), Path("euc.txt")});
  EXPECT_EQ(v.status, 0) << v.out << v.err;
  // The verifier has to name the encoding too, since --text arrives in UTF-8 and must be turned
  // into the bytes that were signed.
  r = Pyx({"verify", "--cert", Path("cert/signCert.der"), "--text", korean,
           "--encoding", "euc-kr", "--format", "raw", "--signature-file",
           Path("euc.sig")});
  EXPECT_EXIT_STATUS(r, 0);
  // Text EUC-KR cannot hold is refused, not replaced.
  for (const ExactCase& c : {kExactCases[2], kExactCases[3], kExactCases[4]}) {
    SCOPED_TRACE(c.name);
    r = Pyx({"sign", "--text", c.bytes, "--encoding", "euc-kr"}, CertArgs());
    EXPECT_EXIT_STATUS(r, 1);
    EXPECT_NE(r.err.find("does not convert to EUC-KR"), std::string::npos)
        << r.err;
    // Standard output must stay empty, so that a script cannot take part of an answer for a
    // signature.
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  const ToolResult help = Pyx({"sign", "--help"});
  EXPECT_NE(help.out.find("--encoding euc-kr"), std::string::npos);
  EXPECT_NE(help.out.find("exactly as"), std::string::npos) << help.out;
}

TEST_F(PyxCli, NulBytesPointToSignFile) {
  const std::string data("ab\0cd", 5);
  // Commands that take text. Port 1 and the signature "AAAA" are placeholders: status 2 is
  // expected, so the NUL has to be noticed before either of them matters.
  const std::vector<std::vector<std::string>> kCommands = {
      {"sign"},
      {"pkcs7-sign"},
      {"timestamp", "--url", "http://127.0.0.1/", "--port", "1"},
      {"verify", "--cert", Path("cert/signCert.der"), "--signature", "AAAA"},
  };
  for (const std::vector<std::string>& command : kCommands) {
    SCOPED_TRACE(command[0]);
    // The two signing commands need a certificate and key; the others bring all their options in
    // the table.
    const ToolResult r = command[0] == "sign" || command[0] == "pkcs7-sign"
                             ? Pyx(command, CertArgs(), data)
                             : Pyx(command, data);
    EXPECT_EXIT_STATUS(r, 2);
    EXPECT_NE(r.err.find("NUL"), std::string::npos) << r.err;
    // The message has to name sign-file, the command that accepts such data.
    EXPECT_NE(r.err.find("sign-file"), std::string::npos) << r.err;
  }
}

TEST_F(PyxCli, FailuresGiveTheEnginesReason) {
  WriteText(Path("garbage.der"), "this is no certificate");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* reason;  // in the Engine's words
  };
  const Case kTests[] = {
      {"wrong password",
       {"load", "--cert", Path("cert/signCert.der"), "--key",
        Path("cert/signPri.key"), "--password-file", Path("bad-pw")},
       "password does not decrypt"},
      {"key of another certificate",
       {"load", "--cert", Path("cert/signCert.der"), "--key",
        Path("other/signPri.key"), "--password-file", Path("pw")},
       "does not belong"},
      {"unreadable certificate",
       {"load", "--cert", Path("garbage.der"), "--key",
        Path("cert/signPri.key"), "--password-file", Path("pw")},
       "certificate"},
      {"expired",
       {"load", "--cert", Path("old/signCert.der"), "--key",
        Path("old/signPri.key"), "--password-file", Path("pw")},
       "expired"},
      {"unknown algorithm",
       {"sign", "--algorithm", "MD5", "--text", "x", "--cert",
        Path("cert/signCert.der"), "--key", Path("cert/signPri.key"),
        "--password-file", Path("pw")},
       "MD5"},
  };
  std::vector<std::string> reasons;
  for (const Case& c : kTests) {
    SCOPED_TRACE(c.name);
    ToolResult r = Pyx(c.args);
    EXPECT_EXIT_STATUS(r, 1);
    // Nothing but results on standard output; no EUC-KR on the terminal.
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_TRUE(IsUtf8(r.err)) << r.err;
    EXPECT_EQ(r.err.find("LoadUserKeyCertDlg"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("ERROR_CODE"), std::string::npos) << r.err;
    const std::size_t at = r.err.find("; reason: ");
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason, at), std::string::npos) << r.err;
    reasons.push_back(r.err.substr(at));

    std::vector<std::string> json = c.args;
    json.push_back("--json");
    r = Pyx(json);
    EXPECT_EXIT_STATUS(r, 1);
    EXPECT_EQ(r.out.rfind("{\"ok\":false,", 0), 0u) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    const std::size_t d = r.out.find("\"detail\":\"");
    ASSERT_NE(d, std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.reason, d), std::string::npos) << r.out;
    // The Engine's number is a member of its own, for scripts to branch on.
    const std::size_t n = r.out.find("(Engine error ", d);
    ASSERT_NE(n, std::string::npos) << r.out;
    const std::string number =
        r.out.substr(n + 14, r.out.find(')', n) - n - 14);
    EXPECT_TRUE(r.out.ends_with(",\"engineCode\":" + number + "}\n")) << r.out;
  }
  // Three causes of the same library code read differently.
  EXPECT_NE(reasons[0], reasons[1]);
  EXPECT_NE(reasons[1], reasons[2]);
  EXPECT_NE(reasons[0], reasons[2]);
}

TEST_F(PyxCli, OneSetOfConventions) {
  const ToolResult version = Pyx({"--version"});
  EXPECT_EXIT_STATUS(version, 0);
  EXPECT_EQ(version.out.rfind("pyx 1.", 0), 0u) << version.out;
  const ToolResult help = Pyx({"--help"});
  // Pieces of the general help that users depend on: exit statuses, algorithm names, environment
  // variables and the default format.
  for (const char* word :
       {"Exit status", "  2  bad usage", "  3  an input that cannot be read",
        "SHA256-PSS", "SEED-CBC", "ARIA-128", "DES-EDE3", "QOR_TRUST_DIR",
        "QOR_CRL_CACHE_DIR", "QOR_TSA_TRUST_DIR", "--format base64"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
  // An input that cannot be read exits 3, whatever the command.
  for (const char* command : {"sign", "pkcs7-verify", "timestamp"}) {
    SCOPED_TRACE(command);
    // `timestamp` names no server here and 3 is still expected, so the unreadable input has to be
    // reported before the missing options are.
    const ToolResult r =
        Pyx({command, "--in", Path("no-such-input")},
            std::string(command) == "sign" ? CertArgs()
                                           : std::vector<std::string>{});
    EXPECT_EXIT_STATUS(r, 3);
  }

  const std::optional<std::string> openssl = FindOnPath("openssl");
  if (!openssl) {
    // The checks above have already run and still count; what follows needs openssl as the second
    // party.
    GTEST_SKIP() << "no openssl to check against";
  }
  WriteText(Path("conv.txt"), "one convention");
  // A raw signature made by openssl verifies with --format raw.
  ToolResult o =
      RunTool({*openssl, "dgst", "-sha256", "-sign", Path("plain/signPri.key"),
               "-keyform", "DER", "-out", Path("conv.raw"), Path("conv.txt")});
  ASSERT_EQ(o.status, 0) << o.err;
  // The "plain" identity is used because openssl can read its key, so the signature comes from
  // outside pyx.
  ToolResult r = Pyx({"verify", "--cert", Path("plain/signCert.der"), "--in",
                      Path("conv.txt"), "--format", "raw", "--signature-file",
                      Path("conv.raw")});
  EXPECT_EXIT_STATUS(r, 0);
  // PEM out, and read back without naming the format.
  r = Pyx({"sign", "--in", Path("conv.txt"), "--format", "pem"}, CertArgs());
  EXPECT_EXIT_STATUS(r, 0);
  EXPECT_EQ(r.out.rfind("-----BEGIN SIGNATURE-----\n", 0), 0u) << r.out;
  WriteText(Path("conv.pem"), r.out);
  r = Pyx({"verify", "--cert", Path("cert/signCert.der"), "--in",
           Path("conv.txt"), "--signature-file", Path("conv.pem")});
  EXPECT_EXIT_STATUS(r, 0);
  // verify-file accepts the signature that `sign` made, because both work on the same bytes of
  // conv.txt.
  r = Pyx({"verify-file", "--in", Path("conv.txt"), "--format", "pem",
           "--signature", Path("conv.pem")},
          CertArgs());
  EXPECT_EXIT_STATUS(r, 0);
  // Binary results on standard output.
  r = Pyx({"sign-file", "--in", Path("conv.txt"), "--format", "raw"},
          CertArgs());
  EXPECT_EXIT_STATUS(r, 0);
  // Written exactly as received: a newline added to the binary output would make the openssl check
  // below fail.
  WriteText(Path("conv-file.raw"), r.out);
  o = RunTool({*openssl, "dgst", "-sha256", "-verify", Path("pub.pem"),
               "-signature", Path("conv-file.raw"), Path("conv.txt")});
  EXPECT_EQ(o.status, 0) << o.err;
  r = Pyx(
      {"pkcs7-sign", "--in", Path("conv.txt"), "--format", "raw", "--out", "-"},
      CertArgs());
  EXPECT_EXIT_STATUS(r, 0);
  WriteText(Path("conv.p7"), r.out);
  o = RunTool({*openssl, "cms", "-verify", "-noverify", "-inform", "DER", "-in",
               Path("conv.p7")});
  EXPECT_EQ(o.status, 0) << o.err;
  // Here the content goes to openssl's standard output, so it can be compared without another
  // file.
  EXPECT_EQ(o.out, "one convention");
  // Raw bytes do not fit a JSON answer.
  r = Pyx({"sign", "--in", Path("conv.txt"), "--format", "raw", "--json"},
          CertArgs());
  // The contradiction is in the options, so it counts as bad usage and not as a failed signature.
  EXPECT_EXIT_STATUS(r, 2);
}

TEST_F(PyxCli, Pkcs7VerifyShowsWhatItSaw) {
  const std::string korean = kExactCases[1].bytes;
  WriteText(Path("seen.txt"), korean);
  ToolResult r = Pyx({"pkcs7-sign", "--in", Path("seen.txt"), "--out",
                      Path("seen.p7"), "--format", "pem"},
                     CertArgs());
  ASSERT_EQ(r.status, 0) << r.err;
  const ToolResult load = Pyx({"load"}, CertArgs());
  const std::string serialLine =
      load.out.substr(load.out.find("serial: "),
                      load.out.find('\n', load.out.find("serial: ")) -
                          load.out.find("serial: ") + 1);
  r = Pyx({"pkcs7-verify", "--in", Path("seen.p7"), "--content",
           Path("seen.out"), "--ca", Path("cert-ca/ca.der")});
  EXPECT_EXIT_STATUS(r, 0);
  EXPECT_EQ(r.out.rfind("valid: yes\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("signer: CN=\xED\x99\x8D"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(serialLine), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("signingTime: 20"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("chain: ok"), std::string::npos) << r.out;
  EXPECT_EQ(ReadText(Path("seen.out")), korean);
  // The content alone on standard output.
  r = Pyx({"pkcs7-verify", "--in", Path("seen.p7"), "--content", "-"});
  EXPECT_EXIT_STATUS(r, 0);
  EXPECT_EQ(r.out, korean);
  // Another authority's root: the signatures hold, the chain does not, and
  // nothing on standard output says otherwise.
  r = Pyx({"pkcs7-verify", "--in", Path("seen.p7"), "--ca",
           Path("other-ca/ca.der")});
  EXPECT_EXIT_STATUS(r, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("does not chain to " + Path("other-ca/ca.der") +
                       "; reason: unable to get local issuer certificate\n"),
            std::string::npos)
      << r.err;
  r = Pyx(
      {"pkcs7-verify", "--in", Path("seen.p7"), "--ca", Path("no-such-ca")});
  EXPECT_EXIT_STATUS(r, 3);
}

// Every word a command does not take is refused before anything is read or
// written: a file name without --in would otherwise be dropped and standard
// input signed instead.
TEST_F(PyxCli, StrayArgumentsAreRefused) {
  WriteText(Path("contract.txt"), "contract");
  const std::string out = Path("stray.sig");
  const std::string takesOptions =
      "; this command takes options only (a file to read is named with --in "
      "FILE)";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<std::string> sign = {"sign",
                                         "--cert",
                                         Path("cert/signCert.der"),
                                         "--key",
                                         Path("cert/signPri.key"),
                                         "--password-file",
                                         Path("pw"),
                                         "--format",
                                         "raw",
                                         "--out",
                                         out};
  std::vector<std::string> signFile = sign;
  signFile.push_back(Path("contract.txt"));
  const Case kTests[] = {
      {signFile, "pyx sign: unexpected argument \"" + Path("contract.txt") +
                     "\"" + takesOptions},
      {{"verify", "--cert", Path("cert/signCert.der"), "--text", "hello",
        "--signature", "AAAA", "bogus"},
       "pyx verify: unexpected argument \"bogus\"" + takesOptions},
      {{"sign", "-text", "hi", "--out", out},
       "pyx sign: options start with two dashes: --text, not -text"},
      {{"list", "now"}, "pyx list: unexpected argument \"now\"" + takesOptions},
      {{"policy", "load", "twice"},
       "pyx policy: unexpected argument \"twice\""},
      {{"encrypt", "--algorithm", "SEED-CBC", "-", "--out", out},
       "pyx encrypt: unexpected argument \"-\"" + takesOptions},
      {{"pkcs7-verify", "-ca", "x"},
       "pyx pkcs7-verify: options start with two dashes: --ca, not -ca"},
      {{"load", "-v"}, "pyx load: unknown option -v"},
  };
  for (const Case& c : kTests) {
    SCOPED_TRACE(c.message);
    const ToolResult r = Pyx(c.args, "other");
    EXPECT_EXIT_STATUS(r, 2);
    EXPECT_EQ(r.out, "");
    const std::string command = c.args[0];
    EXPECT_EQ(r.err, c.message + "\nRun \"pyx " + command +
                         " --help\" for the options.\n");
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST_F(PyxCli, CheckingNeedsTheCertificateAlone) {
  const std::string cert = Path("cert/signCert.der");
  WriteText(Path("alone.bin"), std::string("signed\0file\n", 12));
  for (const char* algorithm : {"SHA256", "SHA512-PSS"}) {
    SCOPED_TRACE(algorithm);
    ToolResult r = Pyx({"sign-file", "--algorithm", algorithm, "--in",
                        Path("alone.bin"), "--out", Path("alone.sig")},
                       CertArgs());
    ASSERT_EQ(r.status, 0) << r.err;
    // No key, no password, no terminal.
    r = Pyx({"verify-file", "--algorithm", algorithm, "--cert", cert, "--in",
             Path("alone.bin"), "--signature-file", Path("alone.sig")});
    EXPECT_EXIT_STATUS(r, 0);
    EXPECT_EQ(r.out, "valid: yes\n");
    // The file from standard input, the signature as Base64.
    WriteText(Path("alone.b64"),
              Trim(Pyx({"sign-file", "--algorithm", algorithm, "--in",
                        Path("alone.bin")},
                       CertArgs())
                       .out));
    r = Pyx({"verify-file", "--algorithm", algorithm, "--cert", cert, "--in",
             "-", "--signature", Path("alone.b64"), "--json"},
            ReadText(Path("alone.bin")));
    EXPECT_EXIT_STATUS(r, 0);
    EXPECT_EQ(r.out, "{\"ok\":true,\"valid\":true}\n");
  }
  struct Bad {
    const char* name;
    std::string cert;
    std::string file;
  };
  WriteText(Path("alone2.bin"), "another file");
  const Bad kBad[] = {
      {"another file", cert, Path("alone2.bin")},
      {"another certificate", Path("other/signCert.der"), Path("alone.bin")},
  };
  for (const Bad& b : kBad) {
    SCOPED_TRACE(b.name);
    const ToolResult r =
        Pyx({"verify-file", "--algorithm", "SHA512-PSS", "--cert", b.cert,
             "--in", b.file, "--signature-file", Path("alone.sig")});
    EXPECT_EXIT_STATUS(r, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "pyx verify-file: the file signature is not valid; reason: the "
              "signature does not match the file and the certificate\n");
  }

  // info: the fields of the file, as the Engine gives them after a load.
  const ToolResult loaded = Pyx({"info"}, CertArgs());
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  const ToolResult alone = Pyx({"info", "--cert", cert});
  EXPECT_EXIT_STATUS(alone, 0);
  std::istringstream lines(alone.out);
  std::size_t count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_NE(loaded.out.find("\n" + line + "\n"), std::string::npos) << line;
  }
  EXPECT_EQ(count, 11u) << alone.out;
  const ToolResult serial = Pyx({"info", "--cert", cert, "--field", "SERIAL"});
  EXPECT_EXIT_STATUS(serial, 0);
  EXPECT_NE(loaded.out.find("\nserial: " + serial.out), std::string::npos)
      << serial.out;
  const ToolResult usage = Pyx({"info", "--cert", cert, "--field", "usage"});
  EXPECT_EXIT_STATUS(usage, 1);
  EXPECT_EQ(usage.err,
            "pyx info: no field \"usage\" in the certificate file (the "
            "Engine gives more fields of a certificate loaded with its key)\n");
}

// Detached signed data, made by openssl with the plain key: pyx checks the
// signatures against the content, and the chain with --ca.
TEST_F(PyxCli, Pkcs7VerifyDetachedAndCertificateAlone) {
  const auto openssl = [](std::vector<std::string> args) {
    args.insert(args.begin(), OPENSSL_PATH);
    const ToolResult r = RunTool(args);
    EXPECT_EQ(r.status, 0) << r.err;
  };
  openssl({"x509", "-inform", "DER", "-in", Path("plain/signCert.der"), "-out",
           Path("plain/cert.pem")});
  WriteText(Path("det.txt"), std::string("detached\0content", 16));
  for (const char* name : {"det.p7", "det-nocerts.p7"}) {
    std::vector<std::string> args = {"cms",
                                     "-sign",
                                     "-binary",
                                     "-in",
                                     Path("det.txt"),
                                     "-signer",
                                     Path("plain/cert.pem"),
                                     "-inkey",
                                     Path("plain/signPri.key"),
                                     "-keyform",
                                     "DER",
                                     "-outform",
                                     "DER",
                                     "-out",
                                     Path(name)};
    if (std::string(name) == "det-nocerts.p7") {
      args.push_back("-nocerts");
    }
    openssl(args);
  }
  WriteText(Path("det-other.txt"), "other content");
  const std::string ca = Path("plain-ca/ca.der");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string err;  // exactly, or the start of the report on success
  };
  const std::string notCarried =
      "pyx pkcs7-verify: the signed data is not valid; reason: the signer's "
      "certificate is not carried in the signed data: name it with --cert\n";
  const Case kTests[] = {
      {"detached",
       {"--in", Path("det.p7"), "--detached", Path("det.txt"), "--ca", ca},
       "",
       0,
       ""},
      {"content on standard input",
       {"--in", Path("det.p7"), "--detached", "-"},
       ReadText(Path("det.txt")),
       0,
       ""},
      {"signer certificate given",
       {"--in", Path("det-nocerts.p7"), "--detached", Path("det.txt"), "--cert",
        Path("plain/cert.pem"), "--ca", ca},
       "",
       0,
       ""},
      {"other content",
       {"--in", Path("det.p7"), "--detached", Path("det-other.txt")},
       "",
       1,
       "pyx pkcs7-verify: the signed data is not valid; reason: the "
       "signature does not match the content\n"},
      {"signer certificate missing",
       {"--in", Path("det-nocerts.p7"), "--detached", Path("det.txt")},
       "",
       1,
       notCarried},
      {"another signer certificate",
       {"--in", Path("det-nocerts.p7"), "--detached", Path("det.txt"), "--cert",
        Path("cert/signCert.der")},
       "",
       1,
       notCarried},
      {"both on standard input",
       {"--detached", "-"},
       "",
       2,
       "pyx pkcs7-verify: standard input cannot carry both the signed data "
       "and its content\nRun \"pyx pkcs7-verify --help\" for the options.\n"},
      {"missing content file",
       {"--in", Path("det.p7"), "--detached", Path("no-such-content")},
       "",
       3,
       "pyx pkcs7-verify: cannot read " + Path("no-such-content") +
           ": No such file or directory\n"},
  };
  for (const Case& c : kTests) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "pkcs7-verify");
    const ToolResult r = Pyx(args, c.input);
    EXPECT_EXIT_STATUS(r, c.status);
    if (c.status == 0) {
      EXPECT_EQ(r.out.rfind("valid: yes\nsigner: CN=", 0), 0u) << r.out;
      EXPECT_EQ(r.out.find("chain: ok") != std::string::npos,
                std::find(c.args.begin(), c.args.end(), "--ca") != c.args.end())
          << r.out;
    } else {
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, c.err);
    }
  }
  // Detached data given as if it carried its content: the way out is named.
  const ToolResult r = Pyx({"pkcs7-verify", "--in", Path("det.p7")});
  EXPECT_EXIT_STATUS(r, 1);
  EXPECT_EQ(r.err.rfind("pyx pkcs7-verify: the signed data does not carry its "
                        "content (give it with --detached FILE): 3102 ",
                        0),
            0u)
      << r.err;
}

TEST_F(PyxCli, Pkcs7ChainOfAnExpiredSignerFailsWithoutSayingValid) {
  ToolResult r =
      Pyx({"pkcs7-sign", "--allow-expired", "--text", "old", "--cert",
           Path("old/signCert.der"), "--key", Path("old/signPri.key"),
           "--password-file", Path("pw"), "--out", Path("old.p7")});
  ASSERT_EQ(r.status, 0) << r.err;
  r = Pyx(
      {"pkcs7-verify", "--in", Path("old.p7"), "--ca", Path("old-ca/ca.der")});
  EXPECT_EXIT_STATUS(r, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("pyx pkcs7-verify: the signer CN=", 0), 0u) << r.err;
  EXPECT_TRUE(r.err.ends_with(" does not chain to " + Path("old-ca/ca.der") +
                              "; reason: certificate has expired\n"))
      << r.err;
}

// Each file problem has its status and one reason, before the Engine is
// asked anything.
TEST_F(PyxCli, FileProblemsHaveTheirStatus) {
  fs::create_directories(Path("a-folder"));
  WriteText(Path("fp.bin"), "file problems");
  ASSERT_EQ(Pyx({"sign-file", "--in", Path("fp.bin"), "--out", Path("fp.sig")},
                CertArgs())
                .status,
            0);
  const std::string badName = Path("name-\xff-latin1.bin");
  WriteText(badName, "file problems");
  const std::string missing = Path("no-such-file");
  const std::string noFile = ": No such file or directory\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool withKey;
    int status;
    std::string err;
  };
  const std::string nameRefused =
      " cannot be passed to the library: byte " +
      std::to_string(Path("name-").size()) +
      " is not UTF-8 or names a character EUC-KR lacks; rename the file or "
      "give it on standard input with ";
  const Case kTests[] = {
      {"missing file to sign",
       {"sign-file", "--in", missing},
       true,
       3,
       "pyx sign-file: cannot read " + missing + noFile},
      {"folder to sign",
       {"sign-file", "--in", Path("a-folder")},
       true,
       3,
       "pyx sign-file: cannot read " + Path("a-folder") + ": it is a folder\n"},
      {"no folder for the signature",
       {"sign-file", "--in", Path("fp.bin"), "--out", Path("no-folder/x.sig")},
       true,
       3,
       "pyx sign-file: cannot create " + Path("no-folder/x.sig") +
           ": there is no folder " + Path("no-folder") + "\n"},
      {"signature onto a folder",
       {"sign-file", "--in", Path("fp.bin"), "--out", Path("a-folder")},
       true,
       3,
       "pyx sign-file: cannot create " + Path("a-folder") +
           ": it is a folder\n"},
      {"missing signature",
       {"verify-file", "--in", Path("fp.bin"), "--signature", missing},
       true,
       3,
       "pyx verify-file: cannot read " + missing + noFile},
      {"missing signature, certificate alone",
       {"verify-file", "--cert", Path("cert/signCert.der"), "--in",
        Path("fp.bin"), "--signature-file", missing},
       false,
       3,
       "pyx verify-file: cannot open " + missing + noFile},
      {"missing signed file",
       {"verify-file", "--in", missing, "--signature-file", Path("fp.sig")},
       true,
       3,
       "pyx verify-file: cannot read " + missing + noFile},
      {"name not UTF-8",
       {"sign-file", "--in", badName},
       true,
       2,
       "pyx sign-file: --in: the file name " +
           Path("name-\xEF\xBF\xBD-latin1.bin") + nameRefused +
           "--in -\nRun \"pyx sign-file --help\" for the "
           "options.\n"},
      {"signature name not UTF-8",
       {"sign-file", "--in", Path("fp.bin"), "--out", badName + ".sig"},
       true,
       2,
       "pyx sign-file: --out: the file name " +
           Path("name-\xEF\xBF\xBD-latin1.bin.sig") + nameRefused +
           "--out -\nRun \"pyx sign-file --help\" for the options.\n"},
  };
  for (const Case& c : kTests) {
    SCOPED_TRACE(c.name);
    const ToolResult r = c.withKey ? Pyx(c.args, CertArgs()) : Pyx(c.args);
    EXPECT_EXIT_STATUS(r, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.err.find("no failure has been recorded"), std::string::npos);
  }
  // A folder the Engine cannot write into, whoever runs the test.
  const ToolResult unwritable =
      Pyx({"sign-file", "--in", Path("fp.bin"), "--out", "/proc/pyx-test.sig"},
          CertArgs());
  EXPECT_EXIT_STATUS(unwritable, 3);
  EXPECT_EQ(
      unwritable.err.rfind("pyx sign-file: file signing failed: 3204 ", 0), 0u)
      << unwritable.err;
  EXPECT_NE(
      unwritable.err.find("; reason: cannot write \"/proc/pyx-test.sig\""),
      std::string::npos)
      << unwritable.err;

  // The file that the library cannot name still signs through standard
  // input, to the same signature.
  const ToolResult byName =
      Pyx({"sign-file", "--in", Path("fp.bin")}, CertArgs());
  const ToolResult byInput =
      Pyx({"sign-file", "--in", "-"}, CertArgs(), ReadText(badName));
  EXPECT_EXIT_STATUS(byInput, 0);
  EXPECT_EQ(byInput.out, byName.out);
  const ToolResult verified =
      Pyx({"verify-file", "--in", "-", "--signature-file", Path("fp.sig")},
          CertArgs(), ReadText(badName));
  EXPECT_EXIT_STATUS(verified, 0);
  EXPECT_EQ(verified.out, "valid: yes\n");
  const ToolResult both =
      Pyx({"verify-file", "--in", "-", "--signature-file", "-"}, CertArgs());
  EXPECT_EXIT_STATUS(both, 2);
  const ToolResult withPassword =
      Pyx({"sign-file", "--in", "-", "--cert", Path("cert/signCert.der"),
           "--key", Path("cert/signPri.key"), "--password-fd", "0"},
          ReadText(Path("fp.bin")));
  EXPECT_EXIT_STATUS(withPassword, 2);
  EXPECT_EQ(withPassword.err.rfind(
                "pyx sign-file: standard input cannot carry both the file and "
                "the password",
                0),
            0u)
      << withPassword.err;
}

TEST_F(PyxCli, PlainKeyLoadsWithoutAPassword) {
  const ToolResult pem = RunTool({OPENSSL_PATH, "pkey", "-inform", "DER", "-in",
                                  Path("plain/signPri.key")});
  ASSERT_EQ(pem.status, 0) << pem.err;
  ASSERT_EQ(pem.out.rfind("-----BEGIN PRIVATE KEY-----", 0), 0u) << pem.out;
  WriteText(Path("plain/signPri.pem"), pem.out);
  for (const char* key : {"plain/signPri.key", "plain/signPri.pem"}) {
    SCOPED_TRACE(key);
    // No terminal and no password option: nothing to ask, nothing needed.
    const ToolResult r = Pyx({"sign", "--cert", Path("plain/signCert.der"),
                              "--key", Path(key), "--text", "plain"});
    EXPECT_EXIT_STATUS(r, 0);
    const ToolResult v = Pyx({"verify", "--cert", Path("plain/signCert.der"),
                              "--text", "plain", "--signature", Trim(r.out)});
    EXPECT_EXIT_STATUS(v, 0);
  }
}

TEST_F(PyxCli, OneSpellingWithTheOldOnesKept) {
  const std::string folder = Path("spelling");
  for (const char* file : {"--tsa-file", "--file"}) {
    SCOPED_TRACE(file);
    fs::remove_all(folder);
    // The port comes from the URL.
    ToolResult r = Pyx({"tsa", "save", file, folder + "/tsa.ini", "--url",
                        "http://127.0.0.1:3319/"});
    EXPECT_EXIT_STATUS(r, 0);
    EXPECT_NE(ReadText(folder + "/tsa.ini").find("Port=3319"),
              std::string::npos);
    EXPECT_EXIT_STATUS(Pyx({"tsa", "load", file, folder + "/tsa.ini"}), 0);
  }
  ToolResult r = Pyx(
      {"tsa", "save", "--tsa-folder", folder, "--url", "https://127.0.0.1/"});
  EXPECT_EXIT_STATUS(r, 0);
  EXPECT_NE(ReadText(folder + "/tsa.ini").find("Port=443"), std::string::npos);
  r = Pyx({"tsa", "save", "--tsa-folder", folder, "--url",
           "http://127.0.0.1:3319/", "--port", "3318"});
  EXPECT_EXIT_STATUS(r, 2);
  EXPECT_EQ(r.err.rfind("pyx tsa: the URL names port 3319 and --port says "
                        "3318; give one\n",
                        0),
            0u)
      << r.err;
  r = Pyx({"tsa", "save", "--tsa-file", folder + "/tsa.ini", "--file",
           folder + "/tsa.ini", "--url", "http://127.0.0.1/"});
  EXPECT_EXIT_STATUS(r, 2);
  EXPECT_EQ(r.err.rfind("pyx tsa: --tsa-file given twice (as --tsa-file and "
                        "--file)\n",
                        0),
            0u)
      << r.err;
  for (const char* file : {"--policy-file", "--file"}) {
    SCOPED_TRACE(file);
    r = Pyx({"policy", "save", file, folder + "/policy.ini", "--any-view", "Y",
             "--allow-expired", "N"});
    EXPECT_EXIT_STATUS(r, 0);
    EXPECT_EXIT_STATUS(Pyx({"policy", "load", file, folder + "/policy.ini"}),
                       0);
  }
  r = Pyx({"timestamp", "--text", "x", "--port", "80"});
  EXPECT_EXIT_STATUS(r, 2);
}

TEST_F(PyxCli, StandardInputWhereverAFileIsRead) {
  const std::vector<std::string> files = {"--cert", Path("cert/signCert.der"),
                                          "--key", Path("cert/signPri.key")};
  ToolResult r = Pyx({"load", "--password-file", "-"}, files,
                     std::string(kPassword) + "\n");
  EXPECT_EXIT_STATUS(r, 0);
  r = Pyx({"sign", "--password-file", "-"}, files, "data");
  EXPECT_EXIT_STATUS(r, 2);
  EXPECT_EQ(r.err.rfind("pyx sign: standard input cannot carry both the data "
                        "and the password or key",
                        0),
            0u)
      << r.err;

  const std::string folder = Path("stdin-config");
  ASSERT_EQ(Pyx({"policy", "save", "--policy-folder", folder, "--any-view", "Y",
                 "--allow-expired", "N"})
                .status,
            0);
  ASSERT_EQ(Pyx({"tsa", "save", "--tsa-folder", folder, "--url",
                 "http://127.0.0.1:3318/"})
                .status,
            0);
  r = Pyx({"policy", "load", "--policy-file", "-"},
          ReadText(folder + "/policy.ini"));
  EXPECT_EXIT_STATUS(r, 0);
  r = Pyx({"policy", "load", "--policy-file", "-"}, "[not a policy");
  EXPECT_EXIT_STATUS(r, 1);
  r = Pyx({"tsa", "load", "--tsa-file", "-"}, ReadText(folder + "/tsa.ini"));
  EXPECT_EXIT_STATUS(r, 0);
  r = Pyx({"tsa", "save", "--tsa-file", "-", "--url", "http://127.0.0.1/"});
  EXPECT_EXIT_STATUS(r, 2);
  r = Pyx({"timestamp", "--tsa-file", "-"}, ReadText(folder + "/tsa.ini"));
  EXPECT_EXIT_STATUS(r, 2);

  // The roots of a chain check.
  r = Pyx({"pkcs7-sign", "--text", "stdin roots", "--out", Path("roots.p7")},
          CertArgs());
  ASSERT_EQ(r.status, 0) << r.err;
  r = Pyx({"pkcs7-verify", "--in", Path("roots.p7"), "--ca", "-"},
          ReadText(Path("cert-ca/ca.der")));
  EXPECT_EXIT_STATUS(r, 0);
  EXPECT_NE(r.out.find("\nchain: ok\n"), std::string::npos) << r.out;
  r = Pyx({"pkcs7-verify", "--in", Path("roots.p7"), "--ca", "-"},
          ReadText(Path("other-ca/ca.der")));
  EXPECT_EXIT_STATUS(r, 1);
  r = Pyx({"pkcs7-verify", "--ca", "-"}, ReadText(Path("roots.p7")));
  EXPECT_EXIT_STATUS(r, 2);
}

// Runs a shell command line (for /dev/full, ulimit and redirections); the
// paths in it are the test folder's, which hold no quote.
ToolResult Shell(const std::string& line) {
  return RunTool({"/bin/sh", "-c", line}, "", 60000, /*newSession=*/true);
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// The names in `folder` other than `keep`: what a failed write left behind.
std::vector<std::string> Leftovers(const std::string& folder,
                                   const std::vector<std::string>& keep) {
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (std::find(keep.begin(), keep.end(), name) == keep.end()) {
      left.push_back(name);
    }
  }
  return left;
}

// Keys, certificates and password files are read only when they are
// regular files of at most 1 MiB: a device, a FIFO (which would block) or a
// folder fails at once with the reason, and nothing fills the memory.
TEST_F(PyxCli, MaterialFilesMustBeSmallRegularFiles) {
  const std::string fifo = Path("material.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = Path("big.der");
  {
    std::ofstream out(big, std::ios::binary);
    out << std::string((1 << 20) + 1, 'x');
  }
  const std::string cert = Path("cert/signCert.der");
  const std::string key = Path("cert/signPri.key");
  const std::string pw = Path("pw");
  ASSERT_EQ(Pyx({"pkcs7-sign", "--text", "x", "--out", Path("material.p7")},
                CertArgs())
                .status,
            0);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  };
  const Case kTests[] = {
      {"key from /dev/zero",
       {"load", "--cert", cert, "--key", "/dev/zero", "--password-file", pw},
       "cannot read /dev/zero: it is not a regular file"},
      {"certificate from /dev/zero",
       {"load", "--cert", "/dev/zero", "--key", key, "--password-file", pw},
       "cannot read /dev/zero: it is not a regular file"},
      {"key from a FIFO",
       {"load", "--cert", cert, "--key", fifo, "--password-file", pw},
       "cannot read " + fifo + ": it is not a regular file"},
      {"key is a folder",
       {"load", "--cert", cert, "--key", Path("cert"), "--password-file", pw},
       "cannot read " + Path("cert") + ": it is a folder"},
      {"certificate over 1 MiB",
       {"load", "--cert", big, "--key", key, "--password-file", pw},
       "cannot read " + big + ": it is larger than 1 MiB"},
      {"key-management key over 1 MiB",
       {"load", "--cert", cert, "--key", key, "--km-cert", cert, "--km-key",
        big, "--password-file", pw},
       "cannot read " + big + ": it is larger than 1 MiB"},
      {"password file from a FIFO",
       {"load", "--cert", cert, "--key", key, "--password-file", fifo},
       "cannot read " + fifo + ": it is not a regular file"},
      {"password file from /dev/zero",
       {"load", "--cert", cert, "--key", key, "--password-file", "/dev/zero"},
       "cannot read /dev/zero: it is not a regular file"},
      {"verifying certificate from a FIFO",
       {"verify", "--cert", fifo, "--text", "x", "--signature", "AAAA"},
       "cannot read " + fifo + ": it is not a regular file"},
      {"CA certificate from /dev/zero",
       {"pkcs7-verify", "--in", Path("material.p7"), "--ca", "/dev/zero"},
       "cannot read /dev/zero: it is not a regular file"},
      {"CA certificate from a FIFO",
       {"pkcs7-verify", "--in", Path("material.p7"), "--ca", fifo},
       "cannot read " + fifo + ": it is not a regular file"},
      {"cipher key from /dev/zero",
       {"encrypt", "--algorithm", "SEED-ECB", "--key-file", "/dev/zero",
        "--text", "x"},
       "cannot read /dev/zero: it is not a regular file"},
  };
  for (const Case& c : kTests) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    const ToolResult r = Pyx(c.args);
    EXPECT_EXIT_STATUS(r, 3);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // pkcs7-verify shows the library's verdict before it reads the roots.
    if (c.args[0] != "pkcs7-verify") {
      EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // At once, not after the test's 60-second kill.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(30));
  }
  // A key handed over on a descriptor is bounded too.
  const ToolResult r =
      Shell(Quoted(PYX_PATH) +
            " encrypt --algorithm SEED-ECB --key-fd 0 --text x </dev/zero");
  EXPECT_EXIT_STATUS(r, 3);
  EXPECT_NE(r.err.find("cannot read descriptor 0: more than 1048576 bytes"),
            std::string::npos)
      << r.err;
}

// The library reads a password up to its first NUL byte: the rest would be
// ignored, so "password<NUL>anything" must not open the key of "password".
TEST_F(PyxCli, PasswordWithNulIsRefused) {
  const std::vector<std::string> files = {"--cert", Path("cert/signCert.der"),
                                          "--key", Path("cert/signPri.key")};
  WriteText(Path("pw-nul"),
            std::string(kPassword) + std::string(1, '\0') + "anything\n");
  ToolResult r = Pyx({"load", "--password-file", Path("pw-nul")}, files);
  EXPECT_EXIT_STATUS(r, 3);
  EXPECT_NE(r.err.find("the password holds a NUL byte"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("certID"), std::string::npos) << r.out;
  r = Pyx({"load", "--password-fd", "0"}, files,
          std::string(kPassword) + std::string(1, '\0') + "\n");
  EXPECT_EXIT_STATUS(r, 3);
  EXPECT_NE(r.err.find("the password holds a NUL byte"), std::string::npos)
      << r.err;
}

// Output files appear whole or not at all; a result that cannot be written
// is a failure with exit status 3, never a success.
TEST_F(PyxCli, OutputIsWholeOrAFailure) {
  const std::string folder = Path("out-files");
  fs::create_directories(folder);
  WriteText(folder + "/key16", "00112233445566778899aabbccddeeff\n");
  std::string plain(300000, '\0');
  for (std::size_t i = 0; i < plain.size(); ++i) {
    plain[i] = static_cast<char>(i * 7 + 3);
  }
  WriteText(folder + "/plain.bin", plain);
  const std::string encrypt = Quoted(PYX_PATH) +
                              " encrypt --algorithm SEED-CBC --key-file " +
                              Quoted(folder + "/key16") +
                              " --iv 0f0e0d0c0b0a09080706050403020100 --in " +
                              Quoted(folder + "/plain.bin");
  const std::vector<std::string> kept = {"key16", "plain.bin", "old.bin"};

  // A file-size limit: the write fails (no SIGXFSZ death, status 153), the
  // file that was there stays as it was and nothing is left beside it.
  WriteText(folder + "/old.bin", "the old content\n");
  ToolResult r = Shell("ulimit -f 64; exec " + encrypt + " --out " +
                       Quoted(folder + "/old.bin"));
  EXPECT_EXIT_STATUS(r, 3);
  EXPECT_NE(r.err.find("cannot write " + folder + "/old.bin: File too large"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadText(folder + "/old.bin"), "the old content\n");
  EXPECT_EQ(Leftovers(folder, kept), std::vector<std::string>{});
  // Without the limit the same command replaces it, keeping its
  // permissions.
  ASSERT_EQ(chmod((folder + "/old.bin").c_str(), 0600), 0);
  r = Shell(encrypt + " --out " + Quoted(folder + "/old.bin"));
  EXPECT_EXIT_STATUS(r, 0);
  EXPECT_EQ(fs::file_size(folder + "/old.bin"),
            plain.size() + 16 - plain.size() % 16);
  EXPECT_EQ(fs::status(folder + "/old.bin").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Leftovers(folder, kept), std::vector<std::string>{});

  // A symbolic link is replaced, not written through; a link to a device
  // (/dev/stdout) is written through.
  WriteText(folder + "/link-target", "not to be touched\n");
  fs::create_symlink(folder + "/link-target", folder + "/out.lnk");
  r = Shell(encrypt + " --out " + Quoted(folder + "/out.lnk"));
  EXPECT_EXIT_STATUS(r, 0);
  EXPECT_FALSE(fs::is_symlink(folder + "/out.lnk"));
  EXPECT_EQ(fs::file_size(folder + "/out.lnk"),
            fs::file_size(folder + "/old.bin"));
  EXPECT_EQ(ReadText(folder + "/link-target"), "not to be touched\n");
  fs::create_symlink("/dev/stdout", folder + "/to-stdout");
  r = Shell(encrypt + " --out " + Quoted(folder + "/to-stdout"));
  EXPECT_EXIT_STATUS(r, 0);
  EXPECT_TRUE(r.out.substr(0, fs::file_size(folder + "/old.bin")) ==
              ReadText(folder + "/old.bin"))
      << "the result did not reach standard output";
  EXPECT_TRUE(fs::is_symlink(folder + "/to-stdout"));
  // A folder is no output file.
  r = Shell(encrypt + " --out " + Quoted(folder));
  EXPECT_EXIT_STATUS(r, 3);
  EXPECT_NE(r.err.find("it is a folder"), std::string::npos) << r.err;

  // Standard output that takes nothing: every kind of result fails.
  struct Case {
    const char* name;
    std::string line;
  };
  const std::string pyx = Quoted(PYX_PATH);
  const std::string certArgs = " --cert " + Quoted(Path("cert/signCert.der")) +
                               " --key " + Quoted(Path("cert/signPri.key")) +
                               " --password-file " + Quoted(Path("pw"));
  const Case kFull[] = {
      {"binary result", encrypt},
      {"hex", encrypt + " --hex"},
      {"json", encrypt + " --json"},
      {"signature", pyx + " sign --text hello" + certArgs},
      {"fields", pyx + " load" + certArgs},
      {"json fields", pyx + " info --json" + certArgs},
      {"list", pyx + " list"},
      {"help", pyx + " --help"},
  };
  for (const Case& c : kFull) {
    SCOPED_TRACE(c.name);
    r = Shell(c.line + " >/dev/full");
    EXPECT_EXIT_STATUS(r, 3);
    EXPECT_NE(r.err.find("cannot write to standard output"), std::string::npos)
        << r.err;
  }

  // A full file system: the new file is removed, the old one stays.
  const std::string small = folder + "/small-fs";
  fs::create_directories(small);
  if (geteuid() == 0 &&
      mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") == 0) {
    WriteText(small + "/old.bin", "the old content\n");
    r = Shell(encrypt + " --out " + Quoted(small + "/old.bin"));
    EXPECT_EXIT_STATUS(r, 3);
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos)
        << r.err;
    EXPECT_EQ(ReadText(small + "/old.bin"), "the old content\n");
    EXPECT_EQ(Leftovers(small, {"old.bin"}), std::vector<std::string>{});
    EXPECT_EQ(umount(small.c_str()), 0);
  } else {
    std::cout << "[ NOTE     ] no small file system to fill (needs root)\n";
  }
}

// pyx never moves its own descriptor 1: while the library runs (here
// waiting for a TSA that never answers), descriptor 1 is still the one its
// parent gave it.
TEST_F(PyxCli, StandardOutputStaysTheParents) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string port = std::to_string(ntohs(addr.sin_port));

  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> argv = {PYX_PATH, "timestamp", "--text",
                                   "x",      "--url",     "http://127.0.0.1/",
                                   "--port", port};
  std::vector<char*> args;
  for (std::string& a : argv) {
    args.push_back(a.data());
  }
  args.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(
      posix_spawn(&pid, PYX_PATH, &actions, nullptr, args.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // Once pyx's request has arrived, the library and the Engine are running.
  pollfd ready{listener, POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 30000), 1) << "pyx never connected";
  const int conn = accept(listener, nullptr, nullptr);
  EXPECT_GE(conn, 0);
  char pipeName[64] = {};
  char childName[64] = {};
  ASSERT_GT(readlink(("/proc/self/fd/" + std::to_string(out[1])).c_str(),
                     pipeName, sizeof pipeName - 1),
            0);
  EXPECT_GT(readlink(("/proc/" + std::to_string(pid) + "/fd/1").c_str(),
                     childName, sizeof childName - 1),
            0);
  EXPECT_STREQ(childName, pipeName);
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(conn);
  close(listener);
  close(out[0]);
  close(out[1]);
}

TEST_F(PyxCli, DialogWithoutTerminalCancelsAtOnce) {
  // Pyx runs the program without a controlling terminal, so the dialog has nobody to ask. It has
  // to end with the library's code 2001 and must not wait for the 60 second limit.
  const ToolResult r = Pyx({"load", "--dialog"});
  EXPECT_EXIT_STATUS(r, 1);
  EXPECT_NE(r.err.find(": 2001 "), std::string::npos) << r.err;
}

}  // namespace
}  // namespace pyx
