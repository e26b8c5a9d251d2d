// The path and save exports of the two configuration files, which differ
// only in their holder and its missing-object code.
#ifndef WENDREL_API_PATH_EXPORTS_H_
#define WENDREL_API_PATH_EXPORTS_H_

#include <cstdint>
#include <string>
#include <utility>

#include "bridge/qor_module.h"
#include "common/encoding.h"
#include "common/error_codes.h"
#include "common/globals.h"
#include "common/result.h"
#include "config/build_sections.h"
#include "config/ini_sections.h"
#include "config/paths.h"

namespace wendrel {

// The charset settings of the bridge; those it starts with when there is
// none.
inline PathCharsets CallerPathCharsets() {
  const qorModule* bridge = Globals().bridge;
  return {(bridge != nullptr ? bridge->inputCodePage : kCodePageEucKr) ==
              kCodePageEucKr,
          (bridge != nullptr ? bridge->outputCodePage : kCodePageUtf8) ==
              kCodePageEucKr};
}

// Checks in this order: the holder (missingCode), the folder (1050), the
// suffix (1051), the folder's and suffix's text in the input charset
// (1051); then the holder's SetPath.
template <typename Holder>
ResultPtr SetHolderPath(Holder* holder, int32_t missingCode, const char* folder,
                        const char* suffix, int32_t& code) {
  if (holder == nullptr) {
    code = missingCode;
    return nullptr;
  }
  if (folder == nullptr || folder[0] == '\0') {
    code = kNullArgument;
    return nullptr;
  }
  std::string suffixBytes;
  code = ReadSuffix(suffix, &suffixBytes);
  if (code != kSuccess) {
    return nullptr;
  }
  const PathCharsets charsets = CallerPathCharsets();
  std::string folderText;
  std::string suffixText;
  code = ReadCallerPath(folder, charsets, &folderText);
  if (code == kSuccess) {
    code = ReadCallerPath(suffixBytes, charsets, &suffixText);
  }
  if (code != kSuccess) {
    return nullptr;
  }
  return PathResult(holder->SetPath(folderText, suffixText), charsets, code);
}

// Checks in this order: the holder, the suffix, the index (1051); then the
// holder's SetDefaultPath.
template <typename Holder>
ResultPtr SetHolderDefaultPath(Holder* holder, int32_t missingCode,
                               int32_t index, const char* suffix,
                               int32_t& code) {
  if (holder == nullptr) {
    code = missingCode;
    return nullptr;
  }
  std::string suffixBytes;
  code = ReadSuffix(suffix, &suffixBytes);
  if (code != kSuccess) {
    return nullptr;
  }
  if (!holder->IsDefaultIndex(index)) {
    code = kInvalidArgument;
    return nullptr;
  }
  const PathCharsets charsets = CallerPathCharsets();
  std::string suffixText;
  code = ReadCallerPath(suffixBytes, charsets, &suffixText);
  if (code != kSuccess) {
    return nullptr;
  }
  return PathResult(holder->SetDefaultPath(index, suffixText), charsets, code);
}

// Checks in this order: the holder (missingCode), the records and counts
// (1050), the records themselves (BuildSections); then the holder's Save.
template <typename Holder>
int32_t SaveHolderFile(Holder* holder, int32_t missingCode,
                       const ConfigRecord* records, int32_t sectionCount,
                       const int32_t* entryCounts) {
  if (holder == nullptr) {
    return missingCode;
  }
  if (records == nullptr || entryCounts == nullptr) {
    return kNullArgument;
  }
  IniSections sections;
  const int32_t code =
      BuildSections(records, sectionCount, entryCounts, &sections);
  if (code != kSuccess) {
    return code;
  }
  return holder->Save(std::move(sections));
}

}  // namespace wendrel

#endif  // WENDREL_API_PATH_EXPORTS_H_
