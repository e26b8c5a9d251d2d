/*
 * Sets up a private slapd in three steps: the configuration and an LDIF file are written, slapadd
 * loads the LDIF into an empty database folder, and LoopbackDaemon runs slapd on it. The steps
 * before the launch sit in a callback that takes the port, since the entries may hold URLs naming
 * it. Url builds LDAP URLs for a given port in the same form.
 */
#include "slapd_server.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "pki_builder.h"
#include "processes.h"
#include "temp_dir.h"

namespace tsatest {
namespace {

// Where Debian's slapd package keeps its schema and backend modules.
constexpr const char* kCoreSchema = "/etc/ldap/schema/core.schema";
constexpr const char* kModulePath = "/usr/lib/ldap";

// Order matters in slapd.conf: the module has to be loaded before the database line can name its
// mdb backend, and maxsize, suffix and directory belong to the database opened above them. The
// maxsize of 16777216 bytes is 16 MiB.
std::string Config(const std::string& folder) {
  return std::string("include ") + kCoreSchema + "\nmodulepath " + kModulePath +
         "\nmoduleload back_mdb\npidfile " + folder + "/slapd.pid\nargsfile " +
         folder + "/slapd.args\ndatabase mdb\nmaxsize 16777216\nsuffix \"" +
         SlapdServer::kSuffix + "\"\ndirectory " + folder + "/db\n";
}

// Every value in Base64, so that any bytes survive.
std::string Ldif(const std::vector<LdapEntry>& entries) {
  // This is the root entry that the others hang from. Its dc value has to match the first part of
  // kSuffix, which names the entry.
  std::string out = std::string("dn: ") + SlapdServer::kSuffix +
                    "\nobjectClass: dcObject\nobjectClass: organization\n"
                    "o: wendrel\ndc: wendrel\n";
  for (const LdapEntry& entry : entries) {
    // The leading newline leaves the blank line that separates LDIF records.
    out += "\ndn: " + entry.dn + "\n";
    for (const std::string& objectClass : entry.objectClasses) {
      out += "objectClass: " + objectClass + "\n";
    }
    for (const auto& [attribute, value] : entry.values) {
      // The double colon tells an LDIF reader that the value is Base64.
      out += attribute + ":: " + Base64(value) + "\n";
    }
  }
  return out;
}

// Commas and equals signs stay as they are, so kSuffix passes unchanged, while a space becomes
// %20. The loop variable is unsigned because isalnum is undefined for negative values other than
// EOF.
std::string PercentEncode(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' ||
        c == ',' || c == '=') {
      out.push_back(static_cast<char>(c));
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      out += escaped;
    }
  }
  return out;
}

}  // namespace

std::unique_ptr<SlapdServer> SlapdServer::Start(const std::string& folder,
                                                const EntriesFor& entries,
                                                std::string* error) {
  const std::string config = folder + "/slapd.conf";
  const std::string ldif = folder + "/entries.ldif";
  const auto prepare = [&](uint16_t port, std::string* why) {
    // A retry on another port comes through here again, so the old database is removed first and
    // the entries are built anew for the new port.
    std::error_code ignored;
    std::filesystem::remove_all(folder + "/db", ignored);
    std::filesystem::create_directories(folder + "/db", ignored);
    WriteFile(config, Config(folder));
    WriteFile(ldif, Ldif(entries(port)));
    const CommandResult load =
        RunCommand({QOR_TEST_SLAPADD, "-f", config, "-l", ldif});
    if (load.exitCode != 0) {
      *why = std::string("cannot load the directory with ") + QOR_TEST_SLAPADD +
             " (exit " + std::to_string(load.exitCode) +
             "; scripts/setup.sh installs slapd): " + load.output;
      return std::vector<std::string>();
    }
    // -d keeps slapd in the foreground; level 0 logs only what must be said.
    return std::vector<std::string>{
        QOR_TEST_SLAPD,
        "-f",
        config,
        "-d",
        "0",
        "-h",
        "ldap://127.0.0.1:" + std::to_string(port) + "/"};
  };
  std::unique_ptr<LoopbackDaemon> daemon =
      LoopbackDaemon::Start(prepare, folder + "/slapd.log", error);
  if (!daemon) {
    return nullptr;
  }
  return std::unique_ptr<SlapdServer>(new SlapdServer(std::move(daemon)));
}

std::string SlapdServer::Url(uint16_t port, const std::string& dn,
                             const std::string& attribute) {
  return "ldap://127.0.0.1:" + std::to_string(port) + "/" + PercentEncode(dn) +
         "?" + attribute;
}

}  // namespace tsatest
