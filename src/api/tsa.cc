// Exports of time-stamping: the TSA server list and the time-stamp request.
#include <string>

#include "common/export_frame.h"
#include "common/globals.h"
#include "config/build_sections.h"
#include "config/paths.h"
#include "engine/qor_module.h"
#include "tsa/time_stamp.h"
#include "tsa/tsa_config.h"
#include "wendrelPyx.h"

using wendrel::ExportCode;
using wendrel::ExportText;
using wendrel::Globals;
using wendrel::ResultPtr;

extern "C" {

char* SetTSAPath(const char* folder, const char* suffix) {
  return ExportText([&](int32_t& code) -> ResultPtr {
    wendrel::TSAConfig* config = Globals().tsaConfig;
    if (config == nullptr) {
      code = wendrel::kNoTSAConfig;
      return nullptr;
    }
    if (folder == nullptr || folder[0] == '\0') {
      code = wendrel::kNullArgument;
      return nullptr;
    }
    std::string suffixText;
    code = wendrel::ReadSuffix(suffix, &suffixText);
    if (code != wendrel::kSuccess) {
      return nullptr;
    }
    return wendrel::PathResult(config->SetPath(folder, suffixText), code);
  });
}

char* SetTSADefaultPath(int32_t index, const char* suffix) {
  return ExportText([&](int32_t& code) -> ResultPtr {
    wendrel::TSAConfig* config = Globals().tsaConfig;
    if (config == nullptr) {
      code = wendrel::kNoTSAConfig;
      return nullptr;
    }
    std::string suffixText;
    code = wendrel::ReadSuffix(suffix, &suffixText);
    if (code != wendrel::kSuccess) {
      return nullptr;
    }
    if (!wendrel::TSAConfig::IsDefaultIndex(index)) {
      code = wendrel::kInvalidArgument;
      return nullptr;
    }
    return wendrel::PathResult(config->SetDefaultPath(index, suffixText), code);
  });
}

int32_t SaveTSAFile(const ConfigRecord* records, int32_t sectionCount,
                    const int32_t* entryCounts) {
  return ExportCode([&]() -> int32_t {
    wendrel::TSAConfig* config = Globals().tsaConfig;
    if (config == nullptr) {
      return wendrel::kNoTSAConfig;
    }
    if (records == nullptr || entryCounts == nullptr) {
      return wendrel::kNullArgument;
    }
    wendrel::IniSections sections;
    int32_t code =
        wendrel::BuildSections(records, sectionCount, entryCounts, &sections);
    if (code != wendrel::kSuccess) {
      return code;
    }
    return config->Save(std::move(sections));
  });
}

int32_t LoadTSAFile(void) {
  return ExportCode([]() -> int32_t {
    wendrel::TSAConfig* config = Globals().tsaConfig;
    return config != nullptr ? config->Load() : wendrel::kNoTSAConfig;
  });
}

char* GenerateTSA(const char* text) {
  return ExportText([&](int32_t& code) -> ResultPtr {
    wendrel::GlobalObjects& globals = Globals();
    if (globals.bridge == nullptr) {
      code = wendrel::kNoEngineBridge;
      return nullptr;
    }
    if (globals.tsaConfig == nullptr || !globals.tsaConfig->IsLoaded()) {
      code = wendrel::kNoTSAConfig;
      return nullptr;
    }
    if (text == nullptr || text[0] == '\0') {
      code = wendrel::kNullArgument;
      return nullptr;
    }
    return wendrel::RequestTimeStamp(
        *globals.bridge, globals.tsaConfig->DefaultServer(), text, code);
  });
}

}  // extern "C"
