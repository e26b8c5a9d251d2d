// The in-memory content of a sectioned configuration file.
#ifndef WENDREL_CONFIG_INI_SECTIONS_H_
#define WENDREL_CONFIG_INI_SECTIONS_H_

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace wendrel {

// The (key, value) pairs of one section in file or caller order; a key may
// repeat.
using IniEntries = std::vector<std::pair<std::string, std::string>>;
// Sections by exact, case-sensitive name. Readers look sections up by name;
// nothing depends on the iteration order, which is also the order in which a
// written file holds them.
using IniSections = std::unordered_map<std::string, IniEntries>;

// True when a key occurs more than once in the list.
bool HasRepeatedKey(const IniEntries& entries);

}  // namespace wendrel

#endif  // WENDREL_CONFIG_INI_SECTIONS_H_
