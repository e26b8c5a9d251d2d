#include "policy/policy_config.h"

#include "common/error_codes.h"
#include "config/paths.h"

namespace wendrel {
namespace {

bool IsYesOrNo(std::string_view value) {
  return value == "Y" || value == "y" || value == "N" || value == "n";
}

}  // namespace

PolicyConfig::PolicyConfig() : ini(std::make_unique<ConfigIni>()) {}

PolicyConfig::~PolicyConfig() = default;

std::string PolicyConfig::SetPath(std::string_view folder,
                                  std::string_view suffix) {
  return ini != nullptr ? ini->SetPath(folder, kPolicyBaseName, suffix)
                        : std::string();
}

bool PolicyConfig::IsDefaultIndex(int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < kPolicyDefaultPaths.size();
}

std::string PolicyConfig::SetDefaultPath(int32_t index,
                                         std::string_view suffix) {
  if (!IsDefaultIndex(index) || ini == nullptr) {
    return {};
  }
  const DefaultConfigPath& row = kPolicyDefaultPaths[index];
  return ini->SetPath(BuildSpecialFolderPath(row.csidl, row.folder),
                      row.baseName, suffix);
}

int32_t PolicyConfig::Save(IniSections sections) {
  if (Validate(sections) != 0) {
    return kPolicySaveInvalid;
  }
  if (ini == nullptr || ini->Replace(std::move(sections)) != 0) {
    return kPolicySaveFailed;
  }
  return kSuccess;
}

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

int32_t PolicyConfig::Load() {
  if (ini == nullptr) {
    return kPolicyLoadFailed;
  }
  IniSections sections = ini->Read();
  if (sections.empty()) {
    return kPolicyLoadFailed;
  }
  return Parse(sections) == 0 ? kSuccess : kPolicyParseFailed;
}

int PolicyConfig::Parse(const IniSections& sections) {
  auto section = sections.find(std::string(kPolicySection));
  if (section == sections.end()) {
    return -1;
  }
  const std::string* newAnyView = nullptr;
  const std::string* newUsePolicy = nullptr;
  const std::string* newAllowExpired = nullptr;
  for (const auto& [key, value] : section->second) {
    if (key == kAnyViewKey) {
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
  usePolicy = newUsePolicy != nullptr ? *newUsePolicy : std::string();
  allowExpired = *newAllowExpired;
  return 0;
}

void PolicyConfig::Clear() { ini.reset(); }

}  // namespace wendrel
