// The Dialog library's entries, called by ordinal: 1 (unused by the host),
// 2 (run the selection) and 3 (register the host's callbacks).
#include <exception>
#include <string>
#include <string_view>

#include "chooser.h"
#include "dialog_exports.h"
#include "front.h"
#include "host_link.h"

namespace {

// Plain data, so no constructor runs at load time.
tavlo::HostCallbacks gCallbacks;

// The identifier handed back by ordinal 2; the Dialog library owns it until
// the next selection.
std::string& LastChoice() {
  static std::string choice;
  return choice;
}

}  // namespace

TAVLO_EXPORT const char* ordinal_1(void) { return "TavloDialog terminal 1.0"; }

TAVLO_EXPORT int ordinal_3(const char* (*list)(const char*, const char*),
                           char* (*load)(const char*, const char*, const char*),
                           char* (*release)(const char*),
                           char* (*allowExpired)(const char*)) {
  gCallbacks.list = list;
  gCallbacks.load = load;
  gCallbacks.release = release;
  gCallbacks.allowExpired = allowExpired;
  gCallbacks.memFree = tavlo::FindMemFree(reinterpret_cast<void*>(load));
  return gCallbacks.complete() ? 0 : -1;
}

TAVLO_EXPORT const char* ordinal_2(const char* certID,
                                   const char* allowExpired) {
  (void)certID;  // the chooser always starts from the full list
  try {
    if (!gCallbacks.complete()) {
      return nullptr;
    }
    // Without a window, a terminal or a console there is nobody to ask:
    // cancel before touching the Engine, so a batch job neither blocks nor
    // changes Engine settings.
    tavlo::Fronts fronts = tavlo::OpenFront();
    if (!fronts.line && !fronts.form) {
      return nullptr;
    }
    tavlo::CallbackEnginePort engine(gCallbacks);
    const std::string_view allow = allowExpired != nullptr ? allowExpired : "";
    std::optional<std::string> chosen =
        fronts.form ? tavlo::RunFormChooser(*fronts.form, engine, allow)
                    : tavlo::RunChooser(*fronts.line, engine, allow);
    if (!chosen) {
      return nullptr;
    }
    std::string& stored = LastChoice();
    stored = std::move(*chosen);
    return stored.c_str();
  } catch (...) {
    return nullptr;
  }
}
