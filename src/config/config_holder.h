// A configuration file of the library with the values read from it: the
// policy configuration and the TSA server list are both one of these, and
// differ only in their file's name and places, how a save is kept, their
// codes, and how their values are checked and read.
#ifndef WENDREL_CONFIG_CONFIG_HOLDER_H_
#define WENDREL_CONFIG_CONFIG_HOLDER_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "config/config_ini.h"
#include "config/ini_sections.h"
#include "config/paths.h"

namespace wendrel {

struct ConfigFileTraits {
  // The base name of the file in a folder the caller names.
  std::string_view baseName;
  // The default locations, by index.
  std::span<const DefaultConfigPath> defaultPaths;
  ConfigIni::SaveMode saveMode;
  int32_t saveInvalid;  // Validate refuses the sections (the file untouched)
  int32_t saveFailed;   // the file cannot be written
  int32_t loadFailed;   // nothing could be read
  int32_t parseFailed;  // Parse refuses what was read
};

class ConfigHolder {
 public:
  explicit ConfigHolder(const ConfigFileTraits& traits);
  virtual ~ConfigHolder();
  ConfigHolder(const ConfigHolder&) = delete;
  ConfigHolder& operator=(const ConfigHolder&) = delete;

  // The full path of the file (base name with the suffix) in folder, which
  // is created when missing; empty for an empty folder.
  std::string SetPath(std::string_view folder, std::string_view suffix);
  // The full path at the default location of that index; empty for an
  // index without a location or an unknown special folder.
  std::string SetDefaultPath(int32_t index, std::string_view suffix);
  bool IsDefaultIndex(int32_t index) const;

  // Replaces the file by the sections: 0, saveInvalid when the holder's
  // check refuses them, saveFailed when the file cannot be written.
  int32_t Save(IniSections sections);
  // Reads the file and takes its values: 0, loadFailed when nothing could
  // be read, parseFailed when Parse refuses it (the earlier values stay).
  // The texts read are wiped once parsed: a file may hold a password.
  int32_t Load();
  // Takes the values of the sections: 0, or -1 with nothing changed.
  virtual int Parse(const IniSections& sections) = 0;

  // Releases the file; what else goes is the holder's to say.
  virtual void Clear();

 protected:
  // 0, or -1 for sections that must not be saved.
  virtual int CheckForSave(const IniSections& sections) const = 0;
  // Called after a load whose Parse succeeded.
  virtual void Loaded() {}

 private:
  const ConfigFileTraits& traits_;
  std::unique_ptr<ConfigIni> ini;
};

}  // namespace wendrel

#endif  // WENDREL_CONFIG_CONFIG_HOLDER_H_
