/*
 * Gives each test a freshly loaded library and key material to feed it, plus the file, encoding
 * and shell helpers both rest on. MaterialFor looks in a map of this process first, then in a
 * folder named by a hash, and only then runs the tools through Shell. E2eTest copies the library
 * and its companions into a folder of its own, resolves the exports into `api`, and Load hands
 * material over as Base64 text. The map, the scratch folder and the serial counters outlive single
 * tests. Helpers report trouble to gtest and may still return, often with an empty value, so
 * callers check for emptiness.
 */
#include "e2e_support.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <iconv.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <utility>

namespace wendrel::e2e {
namespace {

namespace fs = std::filesystem;

constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The scratch folder and its removal when the process ends.
class Scratch {
 public:
  Scratch() {
    char pattern[] = "/tmp/wendrel-e2e-data-XXXXXX";
    if (mkdtemp(pattern) != nullptr) {
      path_ = pattern;
    }
  }
  ~Scratch() {
    if (!path_.empty()) {
      std::error_code ignored;
      fs::remove_all(path_, ignored);
    }
  }
  // Not copyable, because the destructor of a copy would delete the folder while the first object
  // still hands out its path.
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A non-fatal failure: an unreadable file marks the test as failed, and the caller goes on with
  // an empty string.
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so a write error that shows up only then, such as a full
  // disk, is still seen by the check below. That check returns from WriteFile alone; the calling
  // function continues.
  out.close();
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::string Base64(const std::string& bytes) {
  std::string text;
  size_t i = 0;
  // Goes through unsigned char, since a byte from 0x80 up could otherwise be negative and its sign
  // bits would spill over the whole group.
  auto at = [&](size_t n) { return static_cast<unsigned char>(bytes[n]); };
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t group = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    for (int shift = 18; shift >= 0; shift -= 6) {
      text += kAlphabet[(group >> shift) & 0x3F];
    }
  }
  // One or two bytes are left over and are padded with zero bits. For "M" (0x4D) the group is
  // 0x4D0000, its top two sextets are 19 and 16, and the text is "TQ==". Two bytes give three
  // letters and one "=".
  if (size_t rest = bytes.size() - i; rest > 0) {
    uint32_t group = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
    text += kAlphabet[group >> 18];
    text += kAlphabet[(group >> 12) & 0x3F];
    text += rest == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=';
    text += '=';
  }
  return text;
}

std::string UnBase64(const std::string& text) {
  std::string bytes;
  uint32_t group = 0;
  // Counts the bits in `group` not yet written out. "TQ==" brings 19 and then 16, so group is 1232
  // with 12 bits; 1232 >> 4 is 77, which is "M", and the last 4 bits are dropped. Bits already
  // used stay in `group` and are masked off.
  int bits = 0;
  for (char c : text) {
    // strchr also finds the terminator of the alphabet, so without the test a NUL in the text
    // would count as a digit of value 64.
    const char* found = c != '\0' ? std::strchr(kAlphabet, c) : nullptr;
    if (found == nullptr) {
      if (c != '=' && c != '\r' && c != '\n') {
        ADD_FAILURE() << "not Base64: " << text;
        return {};
      }
      continue;
    }
    group = group << 6 | static_cast<uint32_t>(found - kAlphabet);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((group >> bits) & 0xFF);
    }
  }
  return bytes;
}

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

std::string Pem(const std::string& label, const std::string& der,
                const std::string& eol) {
  std::string body = Base64(der);
  std::string text = "-----BEGIN " + label + "-----" + eol;
  for (size_t i = 0; i < body.size(); i += 64) {
    text += body.substr(i, 64) + eol;
  }
  return text + "-----END " + label + "-----" + eol;
}

std::string EucKr(const std::string& utf8) {
  iconv_t cd = iconv_open("EUC-KR", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "no EUC-KR converter";
    return {};
  }
  // EUC-KR needs at most two bytes for a character, so this always has room. "비밀 pw" is 9 bytes of
  // UTF-8 and gets 22; iconv uses 7 and leaves targetLeft at 15, and the resize below cuts the
  // string to 7.
  std::string out(utf8.size() * 2 + 4, '\0');
  // iconv takes a pointer to non-const input and moves it along, hence the working copy.
  std::string in = utf8;
  char* source = in.data();
  size_t sourceLeft = in.size();
  char* target = out.data();
  size_t targetLeft = out.size();
  if (iconv(cd, &source, &sourceLeft, &target, &targetLeft) ==
      static_cast<size_t>(-1)) {
    ADD_FAILURE() << "not EUC-KR text: " << utf8;
  }
  iconv_close(cd);
  out.resize(out.size() - targetLeft);
  return out;
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    // A single quote cannot be escaped inside single quotes, so it closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

CommandResult Shell(const std::string& command) {
  CommandResult result;
  static int serial = 0;
  const std::string errPath =
      ScratchFolder() + "/stderr-" + std::to_string(++serial);
  // The parentheses make the redirection cover the whole command line, even one of several
  // commands. With standard error in a file there is one pipe to read, so the command cannot block
  // on a second one that nobody drains.
  const std::string line = "(" + command + ") 2>" + Quote(errPath);
  FILE* pipe = popen(line.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return result;
  }
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
    result.out.append(buffer.data(), n);
  }
  int status = pclose(pipe);
  // A command killed by a signal has no exit status and is reported as -1, which no exit status
  // equals.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::error_code ignored;
  if (fs::exists(errPath, ignored)) {
    result.err = ReadFile(errPath);
    fs::remove(errPath, ignored);
  }
  return result;
}

std::string Openssl() { return Quote(WENDREL_E2E_OPENSSL); }

const std::string& ScratchFolder() {
  // Created at the first call and destroyed at normal process exit, which removes the folder.
  static Scratch scratch;
  return scratch.path();
}

std::string NewFolder(const std::string& hint) {
  static int serial = 0;
  // The counter is shared by all hints, so the same hint used twice still gives two folders, for
  // example "charset-1" and "charset-2".
  std::string path =
      ScratchFolder() + "/" + hint + "-" + std::to_string(++serial);
  fs::create_directories(path);
  return path;
}

namespace {

// A name for the material's folder that stays the same in every process.
std::string MaterialName(const std::string& arguments,
                         const std::string& password) {
  uint64_t hash = 0xcbf29ce484222325u;
  // The NUL keeps the two parts apart: without it, arguments "a" with password "bc" would hash
  // like "ab" with "c" and share a folder.
  for (char c : arguments + '\0' + password) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
  }
  return "material-" +
         Hex(std::string(reinterpret_cast<const char*>(&hash), sizeof hash));
}

// The folder that holds the material: the one the test run shares when
// WENDREL_E2E_MATERIAL_DIR names it, else this process's own.
std::string MaterialRoot() {
  const char* shared = std::getenv("WENDREL_E2E_MATERIAL_DIR");
  std::string root = shared != nullptr && shared[0] != '\0'
                         ? std::string(shared)
                         : ScratchFolder() + "/shared";
  fs::create_directories(root);
  return root;
}

// Writes npki-keygen's output and the PEM forms openssl needs into
// `folder`; false when a tool failed.
bool MakeMaterial(const std::string& folder, const std::string& caFolder,
                  const std::string& arguments, const std::string& password) {
  std::error_code ignored;
  // Clears what an earlier attempt that stopped halfway may have left behind.
  fs::remove_all(folder, ignored);
  fs::create_directories(folder);
  const std::string passwordFile = folder + "/password";
  WriteFile(passwordFile, password + "\n");
  const std::string der = Quote(folder + "/signCert.der");
  // The order matters: the first command writes the DER files that the three openssl commands
  // convert.
  for (const std::string& command :
       {Quote(WENDREL_E2E_KEYGEN) + " --out " + Quote(folder) + " --ca-dir " +
            Quote(caFolder) + " --password-file " + Quote(passwordFile) + " " +
            arguments,
        Openssl() + " x509 -inform DER -in " + Quote(caFolder + "/ca.der") +
            " -out " + Quote(folder + "/ca.pem"),
        Openssl() + " x509 -inform DER -in " + der + " -out " +
            Quote(folder + "/signCert.pem"),
        Openssl() + " x509 -inform DER -in " + der + " -noout -pubkey -out " +
            Quote(folder + "/signPub.pem")}) {
    CommandResult result = Shell(command);
    if (result.status != 0) {
      ADD_FAILURE() << command << " failed: " << result.err;
      return false;
    }
  }
  // Written last, so its presence means that every command succeeded. MaterialFor takes a folder
  // without it as not made.
  WriteFile(folder + "/complete", "");
  return true;
}

}  // namespace

const Material& MaterialFor(const std::string& arguments,
                            const std::string& password) {
  static std::map<std::pair<std::string, std::string>, Material> made;
  const auto key = std::make_pair(arguments, password);
  if (auto found = made.find(key); found != made.end()) {
    return found->second;
  }
  // The entry exists before the tools run. If they fail it stays empty, and later calls with the
  // same key return it without trying again. References into a std::map stay valid as entries are
  // added, so callers may keep theirs.
  Material& material = made[key];
  const std::string root = MaterialRoot();
  const std::string folder = root + "/" + MaterialName(arguments, password);
  {
    // RSA keys take long to make: the processes of a run make each once,
    // one at a time.
    int lock = open((root + "/.lock").c_str(), O_CREAT | O_RDWR, 0600);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) {
      ADD_FAILURE() << "cannot lock " << root;
    }
    // Looked up with the lock held, so a process that waited for another one finds the finished
    // folder and skips the work. The lock also covers the CA folder that all material shares.
    bool ready = fs::exists(folder + "/complete") ||
                 MakeMaterial(folder, root + "/ca", arguments, password);
    if (lock >= 0) {
      // Closing the descriptor releases the lock.
      close(lock);
    }
    if (!ready) {
      return material;
    }
  }
  material.folder = folder;
  material.password = password;
  material.signCert = ReadFile(folder + "/signCert.der");
  material.signKey = ReadFile(folder + "/signPri.key");
  if (fs::exists(folder + "/kmCert.der")) {
    material.kmCert = ReadFile(folder + "/kmCert.der");
    material.kmKey = ReadFile(folder + "/kmPri.key");
  }
  material.caPemPath = folder + "/ca.pem";
  material.certPemPath = folder + "/signCert.pem";
  material.publicKeyPath = folder + "/signPub.pem";
  return material;
}

const Material& DefaultMaterial() { return MaterialFor("--no-km"); }

// ---- E2eTest ----

void E2eTest::SetUp() {
  char pattern[] = "/tmp/wendrel-e2e-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  folder = std::string(pattern) + "/";
  fs::copy_file(WENDREL_LIBRARY, folder + "libwendrelPyx.so");
  fs::copy_file(WENDREL_ENGINE, folder + "QorModule64.dll");
  fs::copy_file(WENDREL_DIALOG, folder + "TavloDialog64.dll");
  // RTLD_NOW makes an unresolved symbol fail here rather than at a later call, and RTLD_LOCAL
  // keeps the library's symbols out of the lookups of objects loaded afterwards.
  library_ =
      dlopen((folder + "libwendrelPyx.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library_, nullptr) << dlerror();
// Each exported name serves both as the member of `api` and as the symbol to look up; decltype
// gives the pointer its exact type.
#define WENDREL_E2E_RESOLVE(name)                                          \
  api.name = reinterpret_cast<decltype(api.name)>(dlsym(library_, #name)); \
  ASSERT_NE(api.name, nullptr) << #name;
  WENDREL_EXPORTS(WENDREL_E2E_RESOLVE)
#undef WENDREL_E2E_RESOLVE
  ASSERT_EQ(api.Initialize(), 0u) << LastError();
}

void E2eTest::TearDown() {
  if (library_ != nullptr) {
    // gtest calls TearDown even after a fatal failure in SetUp, so the library may be missing or
    // the exports only partly resolved. Destroy has to run before dlclose unmaps its code.
    if (api.Destroy != nullptr) {
      api.Destroy();
    }
    dlclose(library_);
    library_ = nullptr;
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

std::string E2eTest::Take(char* buffer) {
  // Copied before the release, because the buffer must not be read after MEMFree.
  std::string text = buffer != nullptr ? buffer : "";
  api.MEMFree(buffer);
  return text;
}

std::string E2eTest::LastError() {
  int32_t code = api.GetLastErrorCode();
  std::string message = Take(api.GetLastErrorMsg());
  return "last error " + std::to_string(code) + " (EUC-KR message: " + message +
         ")";
}

std::string E2eTest::Load(const Material& material, bool withKm) {
  const std::string kmCert = withKm ? Base64(material.kmCert) : "";
  const std::string kmKey = withKm ? Base64(material.kmKey) : "";
  // The temporary Base64 strings live until the end of this full expression, so their pointers
  // stay valid throughout the call.
  return Take(api.LoadUserKeyCert(
      Base64(material.signCert).c_str(), Base64(material.signKey).c_str(),
      kmCert.c_str(), kmKey.c_str(), material.password.c_str()));
}

void E2eTest::LoadDefault() {
  const Material& material = DefaultMaterial();
  // Stops at material that could not be made, before the library is asked to load empty texts.
  ASSERT_FALSE(material.signCert.empty());
  ASSERT_FALSE(Load(material).empty()) << LastError();
}

}  // namespace wendrel::e2e
