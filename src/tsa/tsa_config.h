// The TSA server list: its file, and the servers of the last successful
// load, of which the default one serves every time-stamp request.
#ifndef WENDREL_TSA_TSA_CONFIG_H_
#define WENDREL_TSA_TSA_CONFIG_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_holder.h"
#include "config/ini_sections.h"
#include "config/paths.h"
#include "tsa/tsa_server.h"

namespace wendrel {

// Names in the TSA file, compared exactly.
inline constexpr std::string_view kServerInfoSection = "Server_Info";
inline constexpr std::string_view kServerSectionPrefix = "Server_";
inline constexpr std::string_view kCountKey = "Count";
inline constexpr std::string_view kDefaultKey = "Default";
inline constexpr std::string_view kNameKey = "Name";
inline constexpr std::string_view kIDKey = "ID";
inline constexpr std::string_view kPasswdKey = "Passwd";
inline constexpr std::string_view kUrlKey = "Url";
inline constexpr std::string_view kPortKey = "Port";
inline constexpr std::string_view kHashAlgoKey = "HashAlgo";

// The base name of a file in a folder the caller names.
inline constexpr std::string_view kTSABaseName = "tsa";

// The default locations, by index.
inline constexpr std::array<DefaultConfigPath, 2> kTSADefaultPaths = {{
    {kCsidlProfile, "AppData/LocalLow/Tavlo/WendrelPyx/", "tsa"},
    {kCsidlProgramFilesX86, "Belvane/Kestrin/conf/", "server"},
}};

class TSAConfig : public ConfigHolder {
 public:
  // Saves: -1 when Validate refuses the sections, 1506 when the file
  // cannot be written; values are not looked at, so a file can be saved
  // that Load refuses. Every save leaves the file at mode 0600: the list
  // holds the servers' account passwords. Loads: 1504 when nothing could be
  // read, 1505 when Parse refuses it; the servers of an earlier load then
  // stay in force.
  TSAConfig();
  ~TSAConfig() override;

  // 0, or -1 for no sections or a key repeated within a section.
  static int Validate(const IniSections& sections);

  // Takes the server list: "Server_Info" with a Count and a Default above
  // 0, and sections "Server_1" to "Server_<Count>", whose known keys may be
  // missing but not empty. A bad number (no digits, negative, beyond 32
  // bits) fails too. Returns 0, or -1 with nothing changed.
  int Parse(const IniSections& sections) override;

  // Releases the file and the servers.
  void Clear() override;

  bool IsLoaded() const { return loaded; }
  // The server at the default index; an entry with empty texts and port 0
  // when the index lies outside the list.
  const TSAServer& DefaultServer() const;

 private:
  int CheckForSave(const IniSections& sections) const override {
    return Validate(sections);
  }
  // Set by the first successful load, never cleared: a failed reload keeps
  // the earlier servers in use.
  void Loaded() override { loaded = true; }

  std::vector<TSAServer> servers;
  // The file's "Default" minus one; not checked against the list, whose
  // size is the server count.
  int32_t defaultIndex = 0;
  bool loaded = false;
};

}  // namespace wendrel

#endif  // WENDREL_TSA_TSA_CONFIG_H_
