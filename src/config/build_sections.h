// Turning the caller's records of a save export into sections.
#ifndef WENDREL_CONFIG_BUILD_SECTIONS_H_
#define WENDREL_CONFIG_BUILD_SECTIONS_H_

#include <cstdint>

#include "config/ini_sections.h"
#include "wendrelPyx.h"

namespace wendrel {

// Reads sectionCount groups of records: group i takes its name from the
// section field of its first record and its pairs from the key and value
// fields of the next entryCounts[i] records (a count of 0 or less gives an
// empty group and uses up no record, so the next group is named by the same
// record). A later group of the same name replaces an earlier one. The
// caller's bytes are copied unconverted. Returns 0, or 1050 (and *out
// empty) when the arrays or a field that is read are null. A section count
// below 1 gives no sections.
int32_t BuildSections(const ConfigRecord* records, int32_t sectionCount,
                      const int32_t* entryCounts, IniSections* out);

}  // namespace wendrel

#endif  // WENDREL_CONFIG_BUILD_SECTIONS_H_
