/*
 * Checks policy sections before a save and takes three values from them on a load. The two checks
 * differ: Validate looks at every section but does not ask for a particular one, while Parse reads
 * a single section and ignores the rest. A value such as "maybe" can therefore be loaded but not
 * saved.
 */
#include "policy/policy_config.h"

#include "common/error_codes.h"
#include "config/paths.h"

namespace wendrel {
namespace {

bool IsYesOrNo(std::string_view value) {
  return value == "Y" || value == "y" || value == "N" || value == "n";
}

constexpr ConfigFileTraits kPolicyFile = {
    kPolicyBaseName,    kPolicyDefaultPaths, ConfigIni::SaveMode::kKeepMode,
    kPolicySaveInvalid, kPolicySaveFailed,   kPolicyLoadFailed,
    kPolicyParseFailed,
};

}  // namespace

PolicyConfig::PolicyConfig() : ConfigHolder(kPolicyFile) {}

PolicyConfig::~PolicyConfig() = default;

int PolicyConfig::Validate(const IniSections& sections) {
  if (sections.empty()) {
    return -1;
  }
  for (const auto& [name, entries] : sections) {
    if (HasRepeatedKey(entries)) {
      return -1;
    }
    for (const auto& [key, value] : entries) {
      if ((key == kAnyViewKey || key == kAllowExpiredKey) &&
          !IsYesOrNo(value)) {
        return -1;
      }
    }
  }
  return 0;
}

int PolicyConfig::Parse(const IniSections& sections) {
  auto section = sections.find(std::string(kPolicySection));
  if (section == sections.end()) {
    return -1;
  }
  // These point into sections and are copied only after the last check, so a refusal leaves the
  // former values whole.
  const std::string* newAnyView = nullptr;
  const std::string* newUsePolicy = nullptr;
  const std::string* newAllowExpired = nullptr;
  for (const auto& [key, value] : section->second) {
    if (key == kAnyViewKey) {
      // An empty occurrence refuses the file at once, even if the key has a value elsewhere.
      if (value.empty()) {
        return -1;
      }
      newAnyView = &value;
    } else if (key == kUsePolicyKey) {
      newUsePolicy = &value;
    } else if (key == kAllowExpiredKey) {
      if (value.empty()) {
        return -1;
      }
      newAllowExpired = &value;
    }
  }
  if (newAnyView == nullptr || newAllowExpired == nullptr) {
    return -1;
  }
  anyView = *newAnyView;
  // This key is optional: when absent, it clears what an earlier load left.
  usePolicy = newUsePolicy != nullptr ? *newUsePolicy : std::string();
  allowExpired = *newAllowExpired;
  return 0;
}

}  // namespace wendrel
