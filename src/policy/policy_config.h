// The policy configuration: a file of which certificates the selection
// offers, read into three values that go to the Engine and to the dialog.
#ifndef WENDREL_POLICY_POLICY_CONFIG_H_
#define WENDREL_POLICY_POLICY_CONFIG_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "config/config_holder.h"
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

class PolicyConfig : public ConfigHolder {
 public:
  // Saves: 1109 when Validate refuses the sections, 1108 when the file
  // cannot be written. Loads: 1106 when nothing could be read, 1107 when
  // Parse refuses it.
  PolicyConfig();
  ~PolicyConfig() override;

  // 0, or -1 for no sections, a key repeated within a section, or an
  // "anyView" or "allowExpired" value (in any section) other than "Y",
  // "y", "N", "n".
  static int Validate(const IniSections& sections);

  // Takes the values of the "CERTIFICATE" section: 0, or -1 (nothing
  // changed) when the section is missing, "anyView" or "allowExpired" is
  // missing or empty. Values are not checked: the Engine and the dialog
  // decide what they mean. A later occurrence of a key wins.
  int Parse(const IniSections& sections) override;

  // Clear releases the file; the values stay until the object is deleted.

  const std::string& GetAnyView() const { return anyView; }
  const std::string& GetUsePolicy() const { return usePolicy; }
  const std::string& GetAllowExpired() const { return allowExpired; }

 private:
  int CheckForSave(const IniSections& sections) const override {
    return Validate(sections);
  }

  std::string anyView;
  std::string usePolicy;
  std::string allowExpired;
};

}  // namespace wendrel

#endif  // WENDREL_POLICY_POLICY_CONFIG_H_
