// The policy configuration: a file of which certificates the selection
// offers, read into three values that go to the Engine and to the dialog.
#ifndef WENDREL_POLICY_POLICY_CONFIG_H_
#define WENDREL_POLICY_POLICY_CONFIG_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "config/config_ini.h"
#include "config/ini_sections.h"
#include "config/paths.h"

namespace wendrel {

// Names in the policy file, compared exactly.
inline constexpr std::string_view kPolicySection = "CERTIFICATE";
inline constexpr std::string_view kAnyViewKey = "anyView";
inline constexpr std::string_view kUsePolicyKey = "usePolicy";
inline constexpr std::string_view kAllowExpiredKey = "allowExpired";

// The base name of a file in a folder the caller names.
inline constexpr std::string_view kPolicyBaseName = "policy";

// The default locations, by index, under the user's home folder.
inline constexpr std::array<DefaultConfigPath, 2> kPolicyDefaultPaths = {{
    {kCsidlProfile, "AppData/LocalLow/Tavlo/WendrelPyx/", "policy"},
    {kCsidlProfile, "AppData/LocalLow/Belvane/", "belvane"},
}};

class PolicyConfig {
 public:
  PolicyConfig();
  virtual ~PolicyConfig();
  PolicyConfig(const PolicyConfig&) = delete;
  PolicyConfig& operator=(const PolicyConfig&) = delete;

  // The full path of the file "policy" with the suffix in folder, which is
  // created when missing; empty for an empty folder.
  std::string SetPath(std::string_view folder, std::string_view suffix);
  // The full path at the default location of that index; empty for an
  // index without a location or an unknown home folder.
  std::string SetDefaultPath(int32_t index, std::string_view suffix);
  static bool IsDefaultIndex(int32_t index);

  // Replaces the file by the sections: 0, 1109 when Validate refuses them
  // (the file untouched), 1108 when the file cannot be written.
  int32_t Save(IniSections sections);
  // 0, or -1 for no sections, a key repeated within a section, or an
  // "anyView" or "allowExpired" value (in any section) other than "Y",
  // "y", "N", "n".
  static int Validate(const IniSections& sections);

  // Reads the file and keeps its values: 0, 1106 when nothing could be
  // read, 1107 when Parse refuses it (the earlier values stay).
  int32_t Load();
  // Takes the values of the "CERTIFICATE" section: 0, or -1 (nothing
  // changed) when the section is missing, "anyView" or "allowExpired" is
  // missing or empty. Values are not checked: the Engine and the dialog
  // decide what they mean. A later occurrence of a key wins.
  int Parse(const IniSections& sections);

  // Releases the file; the values stay until the object is deleted.
  void Clear();

  const std::string& GetAnyView() const { return anyView; }
  const std::string& GetUsePolicy() const { return usePolicy; }
  const std::string& GetAllowExpired() const { return allowExpired; }

 private:
  std::unique_ptr<ConfigIni> ini;
  std::string anyView;
  std::string usePolicy;
  std::string allowExpired;
};

}  // namespace wendrel

#endif  // WENDREL_POLICY_POLICY_CONFIG_H_
