/*
 * Walks the flat record array with one running index and collects the groups in a local map, which
 * reaches the caller once every group has been read.
 */
#include "config/build_sections.h"

#include "common/error_codes.h"

namespace wendrel {

int32_t BuildSections(const ConfigRecord* records, int32_t sectionCount,
                      const int32_t* entryCounts, IniSections* out) {
  out->clear();
  if (sectionCount < 1) {
    return kSuccess;
  }
  if (records == nullptr || entryCounts == nullptr) {
    return kNullArgument;
  }
  IniSections built;
  size_t next = 0;
  for (int32_t i = 0; i < sectionCount; ++i) {
    // Read even for a count of 0 or less, so a record must exist at this index. Counts {2, 0, 1}
    // read names from records 0, 2 and 2; the third group then replaces the empty second one.
    const char* name = records[next].section;
    if (name == nullptr) {
      return kNullArgument;
    }
    IniEntries entries;
    if (entryCounts[i] > 0) {
      size_t count = static_cast<size_t>(entryCounts[i]);
      entries.reserve(count);
      for (size_t j = next; j < next + count; ++j) {
        if (records[j].key == nullptr || records[j].value == nullptr) {
          return kNullArgument;
        }
        entries.emplace_back(records[j].key, records[j].value);
      }
      next += count;
    }
    built.insert_or_assign(name, std::move(entries));
  }
  *out = std::move(built);
  return kSuccess;
}

}  // namespace wendrel
