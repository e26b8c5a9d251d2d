// pyx: a command-line client of libwendrelPyx.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "cli/failure.h"
#include "cli/output.h"
#include "cli/run.h"
#include "commands/command.h"
#include "library/engine_link.h"
#include "library/library.h"
#include "library/library_lines.h"
#include "text/printable_text.h"

namespace pyx {
namespace {

// Run adds these to the options of each command for parsing, and CommandHelp prints them last.
constexpr OptionDef kCommonOptions[] = {
    {"json", "", "print one JSON object instead of text"},
    {"help", "", "show this help"},
};

std::span<const Command* const> Commands() { return AllCommands(); }

void Print(std::string_view text) { WriteOutput(text); }

constexpr std::string_view kConventionsHelp =
    "\nRun \"pyx COMMAND --help\" for the options of a command, \"pyx "
    "--version\"\nfor the version.\n"
    "\n"
    "Data: texts are signed, verified, wrapped and time-stamped exactly as\n"
    "given (--text, --in FILE or standard input); --encoding euc-kr converts\n"
    "UTF-8 to EUC-KR first. Binary data (a NUL byte) goes to sign-file.\n"
    "Signatures, signed data and time-stamp responses are read and written\n"
    "as --format base64 (default), raw or pem; --out - is standard output,\n"
    "and a FILE to read of \"-\" is standard input.\n"
    "Certificates: --cert FILE --key FILE, --select NAME|SERIAL|N (from\n"
    "\"pyx list\") or --dialog; verify, verify-file and info need --cert\n"
    "alone. A key stored unencrypted needs no password.\n"
    "\n"
    "Exit status (every command):\n"
    "  0  success\n"
    "  1  the operation was refused or a check failed: the library's code and\n"
    "     message, then the Engine's reason, on standard error (\"detail\" in\n"
    "     --json output)\n"
    "  2  bad usage (unknown option, missing value, data the command cannot\n"
    "     take)\n"
    "  3  an input that cannot be read, or a file, terminal or helper problem\n"
    "\n"
    "Digest algorithms (sign, verify, sign-file, verify-file), any letter\n"
    "case: SHA1 SHA224 SHA256 SHA384 SHA512 (RSA PKCS #1 v1.5), also written\n"
    "SHA-256, SHA256withRSA, RSA-SHA256; SHA256-PSS, SHA256withRSAPSS,\n"
    "RSA-PSS-SHA256 for RSA-PSS.\n"
    "Ciphers (encrypt, decrypt): SEED, ARIA-128, AES-128 (16-byte keys), DES\n"
    "(8), DES-EDE3 (24) with the modes ECB, CBC (PKCS #7 padding), OFB, CFB:\n"
    "SEED-CBC, ARIA-128-CBC, AES-128-ECB, DES-EDE3-CBC, "
    "SEED/CBC/PKCS5Padding.\n"
    "\n"
    "The Engine reads (environment):\n"
    "  HOME, QOR_NPKI_DIR       certificate store: $HOME/NPKI and this folder\n"
    "  QOR_TRUST_DIR            trusted root certificates for validate\n"
    "                           (default $HOME/.config/qor/trust/)\n"
    "  QOR_CRL_CACHE_DIR        revocation list cache\n"
    "                           (default $HOME/.cache/qor/crl/)\n"
    "  QOR_TSA_TRUST_DIR        roots the TSA certificate must chain to\n"
    "  QOR_HTTP_CONNECT_TIMEOUT, QOR_HTTP_TIMEOUT   seconds, 1 to 600\n";

// PYX_VERSION must be a string literal, because it is joined with its neighbours at compile time.
std::string VersionText() {
  return "pyx " PYX_VERSION "\nlibrary: " + LibraryFolder() +
         " (libwendrelPyx " PYX_VERSION ")\n";
}

std::string MainHelp() {
  std::string out =
      "usage: pyx COMMAND [OPTIONS]\n\n"
      "Signs, verifies, encrypts and time-stamps with the user's certificate\n"
      "through libwendrelPyx.\n\nCommands:\n";
  for (const Command* c : Commands()) {
    std::string name = "  " + std::string(c->name);
    // The column is 16 wide including the indent: "verify-file" gets 3 spaces after it. A name of
    // up to 13 characters keeps a gap, but resize would cut one longer than 14.
    name.resize(16, ' ');
    out += name + std::string(c->summary) + "\n";
  }
  out += kConventionsHelp;
  return out;
}

std::string CommandHelp(const Command& c) {
  std::string out = "usage: " + std::string(c.usage) + "\n\n" +
                    std::string(c.description) + "\n\nOptions:\n";
  for (std::span<const OptionDef> group : c.options) {
    out += OptionHelp(group);
  }
  out += OptionHelp(kCommonOptions);
  return out;
}

// Names must match exactly, including case; null means there is no such command.
const Command* FindCommand(std::string_view name) {
  for (const Command* c : Commands()) {
    if (c->name == name) {
      return c;
    }
  }
  return nullptr;
}

void ReportFailure(const Failure& f, std::string_view command, Output* out) {
  if (out != nullptr) {
    out->FinishFailure(f.libraryCode(), f.what(), f.detail(), f.engineCode());
  }
  std::string line = "pyx";
  if (!command.empty()) {
    line += " " + std::string(command);
  }
  line += ": " + std::string(f.what());
  if (!f.detail().empty()) {
    line += "; reason: " + PrintableText(f.detail());
  }
  line += "\n";
  if (f.exitStatus() == kExitUsage && !command.empty()) {
    line +=
        "Run \"pyx " + std::string(command) + " --help\" for the options.\n";
  }
  std::fputs(line.c_str(), stderr);
}

int Run(int argc, char** argv) {
  CaptureLibraryLines();
  std::vector<std::string> words(argv + 1, argv + argc);
  if (words.empty() || words[0] == "--help" || words[0] == "-h" ||
      words[0] == "help") {
    if (words.size() >= 2 && words[0] == "help") {
      if (const Command* c = FindCommand(words[1])) {
        Print(CommandHelp(*c));
        return kExitOk;
      }
    }
    Print(MainHelp());
    return words.empty() ? kExitUsage : kExitOk;
  }
  if (words[0] == "--version" || words[0] == "version") {
    Print(VersionText());
    return kExitOk;
  }
  const Command* command = FindCommand(words[0]);
  if (command == nullptr) {
    ReportFailure(Failure(kExitUsage, "unknown command \"" + words[0] +
                                          "\"; run \"pyx --help\""),
                  "", nullptr);
    return kExitUsage;
  }
  std::vector<OptionDef> defs;
  for (std::span<const OptionDef> group : command->options) {
    defs.insert(defs.end(), group.begin(), group.end());
  }
  defs.insert(defs.end(), std::begin(kCommonOptions), std::end(kCommonOptions));
  const std::span<const std::string> rest(words.data() + 1, words.size() - 1);
  bool json = false;
  for (const std::string& w : rest) {
    json = json || w == "--json";
  }
  Output out(json);
  try {
    const Args args(defs, rest, command->words);
    if (args.Has("help")) {
      Print(CommandHelp(*command));
      return kExitOk;
    }
    std::optional<LibSession> session;
    if (!command->opensLibrary) {
      session.emplace();
    }
    command->run(args, out);
    out.Finish();
    return kExitOk;
  } catch (const Failure& f) {
    ReportFailure(f, command->name, &out);
    return f.exitStatus();
  } catch (const std::exception& e) {
    ReportFailure(
        Failure(kExitLocal, std::string("internal error: ") + e.what()),
        command->name, &out);
    return kExitLocal;
  }
}

}  // namespace

int RunPyx(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const Failure& f) {
    // The help or version text could not be written.
    ReportFailure(f, "", nullptr);
    return f.exitStatus();
  }
}

}  // namespace pyx
