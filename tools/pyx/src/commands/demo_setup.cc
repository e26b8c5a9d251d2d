#include "commands/demo_setup.h"

#include <stdlib.h>

#include <filesystem>

#include "base/wipe.h"
#include "cli/failure.h"
#include "data/file_io.h"
#include "system/system_files.h"
#include "text/text_codec.h"

namespace pyx {
namespace {

namespace fs = std::filesystem;

// A UTF-8 name as a path: a plain string would pass through the ANSI code
// page on Windows and lose its Hangul.
fs::path FsPath(const std::string& utf8) {
  // Copying into a u8string changes the character type only, not the bytes; the type is what tells
  // fs::path that they are UTF-8.
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Helper(const char* envName, const std::string& program) {
  const std::string name = ProgramFileName(program);
  const char* fromEnv = getenv(envName);
  if (fromEnv != nullptr && fromEnv[0] != '\0') {
    if (!IsProgram(fromEnv)) {
      LocalError(std::string(envName) + " names " + fromEnv +
                 ", which is not an executable program");
    }
    return fromEnv;
  }
  const std::string beside = OwnFolder() + "/" + name;
  if (IsProgram(beside)) {
    return beside;
  }
  // Installed trees keep the test helpers out of the users' bin folder.
  const std::string helperDir = OwnFolder() + "/../libexec/wendrelPyx/" + name;
  if (IsProgram(helperDir)) {
    return helperDir;
  }
  LocalError(name + " not found beside pyx (" + beside + ") nor in " +
             helperDir + "; build it, or set " + envName + " to its path");
}

void WriteSecretFile(const std::string& path, std::string_view text) {
  WriteFile(path, text);
  MakePrivate(path);
}

// Without its line end, which Windows programs end with "\r\n".
std::string FirstLine(const std::string& text) {
  // Without a newline, find gives npos and substr keeps the whole text; empty text gives an empty
  // line.
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  return line;
}

// The CA's revocation list, made with `openssl ca -gencrl` from an empty
// database: no certificate is revoked.
bool MakeCrl(const TempDir& dir, const DemoTools& tools, DemoWorld& world,
             const std::string& caKey, const std::string& crlPath) {
  if (!tools.openssl) {
    world.crlNote = "openssl is not installed, so no revocation list was made";
    return false;
  }
  // The minimal database that `openssl ca` insists on: an index, which stays empty, and the number
  // of the next CRL.
  const std::string db = dir / "ca-db";
  fs::create_directories(FsPath(db));
  WriteFile(db + "/index.txt", "");
  WriteFile(db + "/crlnumber", "01\n");
  // openssl reads the file: its paths as openssl sees them.
  WriteFile(db + "/ca.cnf",
            "[ ca ]\ndefault_ca = demo\n[ demo ]\ndatabase = " +
                HelperPath(db + "/index.txt") +
                "\ncrlnumber = " + HelperPath(db + "/crlnumber") +
                "\ndefault_md = sha256\ndefault_crl_days = 7\n");
  const std::string pemCrl = db + "/ca.crl.pem";
  // The -batch flag keeps openssl from stopping to ask questions. The key and certificate are
  // passed here because the configuration names neither.
  ToolResult r = RunTool({*tools.openssl, "ca", "-batch", "-config",
                          db + "/ca.cnf", "-gencrl", "-keyfile", caKey, "-cert",
                          world.caCertPem, "-out", pemCrl});
  if (r.status != 0) {
    world.crlNote = "openssl ca -gencrl failed: " + FirstLine(r.err);
    return false;
  }
  // `openssl ca` writes PEM, so a second run converts the list to DER. Only this result goes to
  // crlPath, in the served folder; the PEM stays in ca-db.
  r = RunTool({*tools.openssl, "crl", "-in", pemCrl, "-outform", "DER", "-out",
               crlPath});
  if (r.status != 0) {
    world.crlNote = "openssl crl failed: " + FirstLine(r.err);
    return false;
  }
  return true;
}

}  // namespace

std::string RandomPassword() {
  unsigned char bytes[12];
  if (!SystemRandom(bytes, sizeof bytes)) {
    LocalError("no random numbers for the demo password");
  }
  const std::string hex = HexEncode(
      std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
  wendrel::base::WipeBytes(bytes, sizeof bytes);
  return hex;
}

DemoTools FindDemoTools() {
  DemoTools tools;
  tools.keygen = Helper("WENDREL_NPKI_KEYGEN", "npki-keygen");
  tools.tsaServer = Helper("WENDREL_TSA_SERVER", "tsa-server");
  const std::string beside = OwnFolder() + "/" + ProgramFileName("openssl");
  if (IsProgram(beside)) {
    tools.openssl = beside;
    tools.opensslModules = OwnFolder();
  } else {
    tools.openssl = FindOnPath("openssl");
  }
  return tools;
}

DemoWorld PrepareDemoWorld(const TempDir& dir, const DemoTools& tools,
                           std::vector<std::string>& notes) {
  DemoWorld world;
  if (!tools.opensslModules.empty()) {
    // The openssl beside pyx: its modules beside it too, and an empty
    // configuration instead of the one its build named, which is not on
    // this machine.
    SetEnvironment("OPENSSL_MODULES", tools.opensslModules);
    const std::string conf = dir / "openssl.cnf";
    WriteFile(conf, "# pyx demo: openssl needs no settings\n");
    SetEnvironment("OPENSSL_CONF", conf);
  }
  world.passwordFile = dir / "key-password";
  {
    std::string pw = RandomPassword();
    WriteSecretFile(world.passwordFile, pw + "\n");
    wendrel::base::WipeBytes(pw.data(), pw.size());
  }
  const std::string tsaPasswordFile = dir / "tsa-password";
  {
    std::string pw = RandomPassword();
    world.tsaPassword.Assign(pw);
    WriteSecretFile(tsaPasswordFile, pw + "\n");
    wendrel::base::WipeBytes(pw.data(), pw.size());
  }

  // Two instances of the test server: one publishes the revocation list
  // over plain HTTP, as a CA would, and one is the TSA, which wants an
  // account. The file server comes first: its port goes into the
  // certificate's CRL address.
  const std::string www = dir / "www";
  const std::string tsaState = dir / "tsa";
  fs::create_directories(FsPath(www));
  const auto portOf = [](const std::string& line) {
    const std::size_t colon = line.rfind(':');
    const int port =
        colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
    if (port <= 0) {
      LocalError("tsa-server said \"" + line + "\", not its port");
    }
    return port;
  };
  std::string ready;
  world.fileServer = std::make_unique<BackgroundProcess>(
      std::vector<std::string>{tools.tsaServer, "--listen", "127.0.0.1:0",
                               "--serve-dir", www},
      "listening ", ready);
  const int filePort = portOf(ready);
  world.tsaServer = std::make_unique<BackgroundProcess>(
      std::vector<std::string>{tools.tsaServer, "--listen", "127.0.0.1:0",
                               "--state-dir", tsaState, "--user", world.tsaUser,
                               "--password-file", tsaPasswordFile},
      "listening ", ready);
  world.tsaPort = portOf(ready);
  world.tsaCertPem = tsaState + "/tsa-cert.pem";
  world.tsaCaPem = tsaState + "/tsa-ca.pem";
  notes.push_back("TSA server: 127.0.0.1:" + std::to_string(world.tsaPort) +
                  " (account " + world.tsaUser + ")");

  world.crlUrl =
      "http://127.0.0.1:" + std::to_string(filePort) + "/demo-ca.crl";
  const std::string npki = dir / "NPKI";
  const std::string caDir = dir / "ca";
  const ToolResult kg = RunTool({tools.keygen, "--npki", npki, "--ca-dir",
                                 caDir, "--password-file", world.passwordFile,
                                 "--crl-url", world.crlUrl});
  if (kg.status != 0) {
    LocalError("npki-keygen failed (status " + std::to_string(kg.status) +
               "): " + FirstLine(kg.err));
  }
  world.certFolder = FirstLine(kg.out);
  world.certFile = world.certFolder + "/signCert.der";
  world.keyFile = world.certFolder + "/signPri.key";
  world.caCertDer = caDir + "/ca.der";
  if (!fs::exists(FsPath(world.certFile)) ||
      !fs::exists(FsPath(world.keyFile)) ||
      !fs::exists(FsPath(world.caCertDer))) {
    LocalError(
        "npki-keygen did not leave signCert.der, signPri.key and ca.der "
        "where it said (" +
        world.certFolder + ")");
  }
  notes.push_back("user certificate: " + world.certFile);
  world.certCopy = dir / "user-cert.der";
  fs::copy_file(FsPath(world.certFile), FsPath(world.certCopy));

  world.trustDir = dir / "trust";
  fs::create_directories(FsPath(world.trustDir));
  fs::copy_file(FsPath(world.caCertDer),
                FsPath(world.trustDir + "/demo-ca.der"));
  if (tools.openssl) {
    world.caCertPem = dir / "ca.pem";
    const ToolResult r =
        RunTool({*tools.openssl, "x509", "-inform", "DER", "-in",
                 world.caCertDer, "-out", world.caCertPem});
    if (r.status != 0) {
      world.caCertPem.clear();
    }
  }
  if (!world.caCertPem.empty() &&
      MakeCrl(dir, tools, world, caDir + "/ca-key.pem", www + "/demo-ca.crl")) {
    world.crlServed = true;
    notes.push_back("revocation list: " + world.crlUrl);
  } else if (world.crlNote.empty()) {
    world.crlNote = "the CA certificate could not be converted for openssl";
  }

  // The Engine reads these when it validates: trust only the demo CA, and
  // keep fetched lists out of the user's own cache.
  SetEnvironment("QOR_TRUST_DIR", world.trustDir);
  SetEnvironment("QOR_CRL_CACHE_DIR", dir / "crl-cache");
  return world;
}

}  // namespace pyx
