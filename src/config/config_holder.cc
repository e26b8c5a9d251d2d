#include "config/config_holder.h"

#include <utility>

#include "base/wipe.h"
#include "common/error_codes.h"

namespace wendrel {

// Keeps a reference to the traits, which must outlive the holder.
ConfigHolder::ConfigHolder(const ConfigFileTraits& traits)
    : traits_(traits), ini(std::make_unique<ConfigIni>(traits.saveMode)) {}

ConfigHolder::~ConfigHolder() = default;

std::string ConfigHolder::SetPath(std::string_view folder,
                                  std::string_view suffix) {
  return ini != nullptr ? ini->SetPath(folder, traits_.baseName, suffix)
                        : std::string();
}

bool ConfigHolder::IsDefaultIndex(int32_t index) const {
  return index >= 0 && static_cast<size_t>(index) < traits_.defaultPaths.size();
}

std::string ConfigHolder::SetDefaultPath(int32_t index,
                                         std::string_view suffix) {
  if (!IsDefaultIndex(index) || ini == nullptr) {
    return {};
  }
  const DefaultConfigPath& row = traits_.defaultPaths[index];
  // An unknown special folder yields an empty folder here, which ConfigIni::SetPath refuses,
  // leaving the earlier path in force.
  return ini->SetPath(BuildSpecialFolderPath(row.csidl, row.folder),
                      row.baseName, suffix);
}

int32_t ConfigHolder::Save(IniSections sections) {
  if (CheckForSave(sections) != 0) {
    return traits_.saveInvalid;
  }
  if (ini == nullptr || ini->Replace(std::move(sections)) != 0) {
    return traits_.saveFailed;
  }
  return kSuccess;
}

int32_t ConfigHolder::Load() {
  if (ini == nullptr) {
    return traits_.loadFailed;
  }
  IniSections sections = ini->Read();
  if (sections.empty()) {
    return traits_.loadFailed;
  }
  const int parsed = Parse(sections);
  for (auto& [name, entries] : sections) {
    for (auto& [key, value] : entries) {
      base::WipeBytes(value.data(), value.size());
    }
  }
  if (parsed != 0) {
    return traits_.parseFailed;
  }
  Loaded();
  return kSuccess;
}

// Nothing creates the file object again: later path calls return an empty text, and Save and Load
// fail with their codes.
void ConfigHolder::Clear() { ini.reset(); }

}  // namespace wendrel
