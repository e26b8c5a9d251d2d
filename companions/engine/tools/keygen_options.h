// Command line of npki-keygen.
#ifndef QOR_ENGINE_TOOLS_KEYGEN_OPTIONS_H_
#define QOR_ENGINE_TOOLS_KEYGEN_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "keys/private_key.h"

namespace qor::keygen {

struct Options {
  std::string outDir;   // --out
  std::string npkiDir;  // --npki
  std::string caDir;    // --ca-dir
  std::string passwordFile;
  std::string cn = "\xED\x99\x8D\xEA\xB8\xB8\xEB\x8F\x99()0001234567890123";
  std::vector<std::string> ou = {"personal", "TestBank"};
  std::string o = "WendrelTestCA";
  std::string c = "KR";
  std::string caCn = "Wendrel Test CA";
  std::string caO = "WendrelTestCA";
  std::string policy = "1.2.410.200004.5.2.1.2";
  std::string policyNotice;
  std::string crlUrl = "http://crl.wendrel.test/test-ca.crl";
  std::string aiaUrl;
  std::string ocspUrl;
  int days = 365;
  bool expired = false;
  bool km = true;
  int bits = 2048;
  std::optional<uint64_t> serial;
  KeyProtectionParams protection;
  std::string formatName = "seed-pbe";
};

// Fills `out` from argv. On a usage error writes the reason to `error`;
// `help` is set for --help.
bool ParseOptions(int argc, char** argv, Options& out, bool& help,
                  std::string& error);

extern const char kUsage[];

}  // namespace qor::keygen

#endif  // QOR_ENGINE_TOOLS_KEYGEN_OPTIONS_H_
