#include "keygen_options.h"

#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

#include "system/system_files.h"

namespace qor::keygen {

// The header's extern declaration gives this const array external linkage, so Run can print it
// from another file. The defaults quoted in the text are written out by hand: a changed default in
// Options or in a check below has to be changed here too. In the --cn default, the bracket after
// the last \x escape also ends it; a hex digit in that place would be read as part of the escape.
const char kUsage[] =
    "Usage: npki-keygen (--out DIR | --npki HOME_NPKI_DIR | --user-store)\n"
    "                   [options]\n"
    "\n"
    "Writes a test certificate authority (ca.der, ca-key.pem) or reuses one,\n"
    "and a user certificate signCert.der with its encrypted key signPri.key,\n"
    "plus the key-management pair kmCert.der / kmPri.key. The key password is\n"
    "read from --password-file or, without it, from the first line of\n"
    "standard input; it is never taken from the command line.\n"
    "\n"
    "Output:\n"
    "  --out DIR             write the files into DIR\n"
    "  --npki DIR            write into DIR/<CA organisation>/USER/<subject>/\n"
    "  --user-store          --npki with the user's own store, the first\n"
    "                        folder the Engine lists ($HOME/NPKI; on Windows\n"
    "                        the profile's AppData\\LocalLow\\NPKI)\n"
    "  --ca-dir DIR          where ca.der and ca-key.pem live: reused when "
    "both\n"
    "                        exist, created otherwise (default: OUT-ca beside\n"
    "                        the --out folder, or DIR-ca/<CA organisation>\n"
    "                        beside the --npki store: never among the\n"
    "                        user's files)\n"
    "Key:\n"
    "  --format F            seed-pbe (default), seed-cbc, pbes2-seed,\n"
    "                        pbes2-aes or plain (no password)\n"
    "  --prf sha1|sha256     PBKDF2 PRF of the pbes2 formats (default sha256)\n"
    "  --iterations N        key derivation count (default 2048)\n"
    "  --bits N              RSA key size (default 2048)\n"
    "  --password-file F     read the password from the first line of F\n"
    "Certificate:\n"
    "  --cn TEXT             subject common name (default "
    "\xED\x99\x8D\xEA\xB8\xB8\xEB\x8F\x99()0001234567890123)\n"
    "  --ou TEXT             subject unit; repeat for several (default\n"
    "                        personal, TestBank)\n"
    "  --o TEXT              subject organisation (default WendrelTestCA)\n"
    "  --c CC                subject country (default KR)\n"
    "  --ca-cn TEXT          CA common name of a new CA (default Wendrel Test "
    "CA)\n"
    "  --ca-o TEXT           CA organisation of a new CA (default "
    "WendrelTestCA)\n"
    "  --policy OID          certificate policy (default "
    "1.2.410.200004.5.2.1.2)\n"
    "  --policy-notice TEXT  user-notice text of the policy (none by default)\n"
    "  --crl-url URL         CRL distribution point (default\n"
    "                        http://crl.wendrel.test/test-ca.crl; \"\" for "
    "none)\n"
    "  --aia-url URL         authority information access, caIssuers\n"
    "  --ocsp-url URL        authority information access, OCSP\n"
    "  --days N              validity in days (default 365)\n"
    "  --expired             make a certificate whose validity has ended\n"
    "  --serial N            serial number (default random)\n"
    "  --no-km               skip the key-management pair\n"
    "  --help                show this text\n"
    "\n"
    "Prints the folder that holds signCert.der on success.\n";

namespace {

// Accepts plain decimal digits only. The pointer test refuses "2048x", where from_chars stops
// early without an error; an empty text, a sign as in "-1", and a value beyond 64 bits fail in
// from_chars itself. A number above the maximum has already been stored in the output when false
// is returned, so callers must not use it then.
bool ParseInt(std::string_view text, uint64_t max, uint64_t& out) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && p == end && out <= max;
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options& out, bool& help,
                  std::string& error) {
  // Cleared first because the caller reads it after any successful return.
  help = false;
  bool ouGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Takes the next argument as the option's value and moves the loop index past it, which is why
    // the index is captured by reference. The value is not examined: it may be empty, as in
    // --crl-url "", or begin with dashes.
    auto value = [&](std::string& dest) {
      if (i + 1 >= argc) {
        error = std::string(arg) + " needs a value";
        return false;
      }
      dest = argv[++i];
      return true;
    };
    // Combines fetching and parsing, so a missing value and a bad number give different messages.
    // The bound is inclusive.
    auto number = [&](uint64_t max, uint64_t& dest) {
      std::string text;
      if (!value(text)) {
        return false;
      }
      if (!ParseInt(text, max, dest)) {
        error = std::string(arg) + ": not a number in range: " + text;
        return false;
      }
      return true;
    };
    uint64_t n = 0;
    std::string text;
    if (arg == "--help" || arg == "-h") {
      // Returns before the format and folder checks, so --help works without an output option.
      // Arguments after it are not looked at, but an error in an earlier one has already ended the
      // parsing.
      help = true;
      return true;
    } else if (arg == "--out") {
      if (!value(out.outDir)) {
        return false;
      }
    } else if (arg == "--npki") {
      if (!value(out.npkiDir)) {
        return false;
      }
    } else if (arg == "--user-store") {
      const std::vector<std::string> stores = sys::SystemCertificateFolders();
      // The list may be empty, and front() on an empty vector is undefined, so this test has to
      // come first.
      if (stores.empty()) {
        error = "the user's certificate store is not known here";
        return false;
      }
      out.npkiDir = stores.front();
    } else if (arg == "--ca-dir") {
      if (!value(out.caDir)) {
        return false;
      }
    } else if (arg == "--password-file") {
      if (!value(out.passwordFile)) {
        return false;
      }
    } else if (arg == "--cn") {
      if (!value(out.cn)) {
        return false;
      }
    } else if (arg == "--ou") {
      if (!value(text)) {
        return false;
      }
      // The first --ou drops the built-in units and later ones append: "--ou A --ou B" gives A, B,
      // while no --ou at all keeps personal, TestBank.
      if (!ouGiven) {
        out.ou.clear();
        ouGiven = true;
      }
      out.ou.push_back(text);
    } else if (arg == "--o") {
      if (!value(out.o)) {
        return false;
      }
    } else if (arg == "--c") {
      if (!value(out.c)) {
        return false;
      }
    } else if (arg == "--ca-cn") {
      if (!value(out.caCn)) {
        return false;
      }
    } else if (arg == "--ca-o") {
      if (!value(out.caO)) {
        return false;
      }
    } else if (arg == "--policy") {
      if (!value(out.policy)) {
        return false;
      }
    } else if (arg == "--policy-notice") {
      if (!value(out.policyNotice)) {
        return false;
      }
    } else if (arg == "--crl-url") {
      if (!value(out.crlUrl)) {
        return false;
      }
    } else if (arg == "--aia-url") {
      if (!value(out.aiaUrl)) {
        return false;
      }
    } else if (arg == "--ocsp-url") {
      if (!value(out.ocspUrl)) {
        return false;
      }
    } else if (arg == "--days") {
      // The upper bound also makes the cast to int below lossless. Zero passes the parser, so it
      // gets its own test and message.
      if (!number(36500, n)) {
        return false;
      }
      if (n == 0) {
        error = "--days must be at least 1";
        return false;
      }
      out.days = static_cast<int>(n);
    } else if (arg == "--expired") {
      out.expired = true;
    } else if (arg == "--no-km") {
      out.km = false;
    } else if (arg == "--serial") {
      if (!number(UINT64_MAX, n)) {
        return false;
      }
      // Assigning fills the optional, so an explicit 0 still differs from no --serial, which makes
      // Run draw a random one.
      out.serial = n;
    } else if (arg == "--bits") {
      // The parser checks the upper end and the next test the lower: 1024 and 16384 are both
      // accepted, 1023 and 16385 are not.
      if (!number(16384, n)) {
        return false;
      }
      if (n < 1024) {
        error = "--bits must be at least 1024";
        return false;
      }
      out.bits = static_cast<int>(n);
    } else if (arg == "--iterations") {
      if (!number(10'000'000, n)) {
        return false;
      }
      if (n == 0) {
        error = "--iterations must be at least 1";
        return false;
      }
      out.protection.iterations = n;
    } else if (arg == "--prf") {
      if (!value(text)) {
        return false;
      }
      // The option's lower-case spelling is mapped to the name the protection settings use. It is
      // stored whatever the format, so --prf may come before or after --format.
      if (text == "sha1") {
        out.protection.prf = "SHA1";
      } else if (text == "sha256") {
        out.protection.prf = "SHA256";
      } else {
        error = "--prf must be sha1 or sha256";
        return false;
      }
    } else if (arg == "--format") {
      // Only the name is kept here; it is checked after the loop. With two --format options just
      // the last one is judged.
      if (!value(out.formatName)) {
        return false;
      }
    } else {
      error = "unknown option " + std::string(arg);
      return false;
    }
  }
  // Runs even without --format, since the name then holds its default, seed-pbe. Both pbes2
  // formats share one scheme and differ in the cipher. A new format needs a branch here and a line
  // in the usage text.
  const std::string& f = out.formatName;
  if (f == "seed-pbe") {
    out.protection.scheme = KeyProtection::kSeedPbe;
  } else if (f == "seed-cbc") {
    out.protection.scheme = KeyProtection::kSeedCbc;
  } else if (f == "pbes2-seed") {
    out.protection.scheme = KeyProtection::kPbes2;
    out.protection.cipher = "SEED-CBC";
  } else if (f == "pbes2-aes") {
    out.protection.scheme = KeyProtection::kPbes2;
    out.protection.cipher = "AES-256-CBC";
  } else if (f == "plain") {
    out.protection.scheme = KeyProtection::kPlain;
  } else {
    error = "unknown --format " + f;
    return false;
  }
  // The two sides are equal when both folders are set or neither is. An empty value, as in --out
  // "", counts as not set.
  if (out.outDir.empty() == out.npkiDir.empty()) {
    error = "give exactly one of --out, --npki and --user-store";
    return false;
  }
  return true;
}

}  // namespace qor::keygen
