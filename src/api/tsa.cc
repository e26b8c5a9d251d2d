// Exports of time-stamping: the TSA server list and the time-stamp request.
#include <string>

#include "api/path_exports.h"
#include "bridge/qor_module.h"
#include "common/export_frame.h"
#include "common/globals.h"
#include "config/build_sections.h"
#include "tsa/time_stamp.h"
#include "tsa/tsa_config.h"
#include "wendrelPyx.h"

using wendrel::ExportCode;
using wendrel::ExportText;
using wendrel::Globals;
using wendrel::ResultPtr;

extern "C" {

char* SetTSAPath(const char* folder, const char* suffix) {
  // The frame starts code at 9999, so a body that returns without setting it reports an internal
  // failure.
  return ExportText([&](int32_t& code) {
    return wendrel::SetHolderPath(Globals().tsaConfig, wendrel::kNoTSAConfig,
                                  folder, suffix, code);
  });
}

char* SetTSADefaultPath(int32_t index, const char* suffix) {
  return ExportText([&](int32_t& code) {
    return wendrel::SetHolderDefaultPath(
        Globals().tsaConfig, wendrel::kNoTSAConfig, index, suffix, code);
  });
}

int32_t SaveTSAFile(const ConfigRecord* records, int32_t sectionCount,
                    const int32_t* entryCounts) {
  return ExportCode([&]() -> int32_t {
    return wendrel::SaveHolderFile(Globals().tsaConfig, wendrel::kNoTSAConfig,
                                   records, sectionCount, entryCounts);
  });
}

int32_t LoadTSAFile(void) {
  return ExportCode([]() -> int32_t {
    wendrel::TSAConfig* config = Globals().tsaConfig;
    // A missing configuration gives 1006 without a load attempt; otherwise the code of Load itself
    // is stored and returned.
    return config != nullptr ? config->Load() : wendrel::kNoTSAConfig;
  });
}

char* GenerateTSA(const char* text) {
  return ExportText([&](int32_t& code) -> ResultPtr {
    wendrel::GlobalObjects& globals = Globals();
    // The checks run from bridge to configuration to text, and the first failure wins: a null text
    // given before the configuration is loaded reports 1006, not 1050.
    if (globals.bridge == nullptr) {
      code = wendrel::kNoEngineBridge;
      return nullptr;
    }
    // An absent and an unloaded configuration share 1006, so a caller cannot tell them apart. The
    // null test has to stand first because IsLoaded goes through the pointer.
    if (globals.tsaConfig == nullptr || !globals.tsaConfig->IsLoaded()) {
      code = wendrel::kNoTSAConfig;
      return nullptr;
    }
    // An empty text is refused with the same code as a null one.
    if (text == nullptr || text[0] == '\0') {
      code = wendrel::kNullArgument;
      return nullptr;
    }
    return wendrel::RequestTimeStamp(
        *globals.bridge, globals.tsaConfig->DefaultServer(), text, code);
  });
}

}  // extern "C"
