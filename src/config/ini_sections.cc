/*
 * Finds a repeated key by exact bytes in one pass; the set holds views into entries, so no key is
 * copied.
 */
#include "config/ini_sections.h"

#include <string_view>
#include <unordered_set>

namespace wendrel {

bool HasRepeatedKey(const IniEntries& entries) {
  std::unordered_set<std::string_view> seen;
  seen.reserve(entries.size());
  for (const auto& entry : entries) {
    if (!seen.insert(entry.first).second) {
      return true;
    }
  }
  return false;
}

}  // namespace wendrel
