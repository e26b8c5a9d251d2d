// A recording stand-in for the Dialog library: it logs selection requests,
// answers a programmable identifier (or null, a cancelled dialog), and keeps
// the callbacks the library hands it so tests can call them.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Entries exist for dlsym only; no header declares them.
#pragma GCC diagnostic ignored "-Wmissing-declarations"

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct State {
  std::vector<std::vector<std::string>> selects;
  std::optional<std::string> choice = std::string("stub-dialog-id");
  std::string lastChoice;
  int registrations = 0;
  void* callbacks[4] = {};
};

State& state() {
  // Destroyed when the stub is unloaded, so nothing outlives a test.
  static State s;
  return s;
}

}  // namespace

STUB_EXPORT int ordinal_1() { return 0; }

STUB_EXPORT const char* ordinal_2(const char* certID,
                                  const char* allowExpired) {
  State& s = state();
  s.selects.push_back({certID != nullptr ? certID : "<null>",
                       allowExpired != nullptr ? allowExpired : "<null>"});
  if (!s.choice.has_value()) {
    return nullptr;
  }
  s.lastChoice = *s.choice;
  return s.lastChoice.c_str();
}

#ifndef STUB_OMIT_3
// The library calls this through the real Dialog's type; a definition of
// another type is undefined behaviour that clang's sanitizer reports.
STUB_EXPORT int ordinal_3(const char* (*cb1)(const char*, const char*),
                          char* (*cb2)(const char*, const char*, const char*),
                          char* (*cb3)(const char*), char* (*cb4)(const char*)) {
  State& s = state();
  ++s.registrations;
  s.callbacks[0] = reinterpret_cast<void*>(cb1);
  s.callbacks[1] = reinterpret_cast<void*>(cb2);
  s.callbacks[2] = reinterpret_cast<void*>(cb3);
  s.callbacks[3] = reinterpret_cast<void*>(cb4);
  return 0;
}
#endif

STUB_EXPORT void stub_dialog_reset() {
  State& s = state();
  s.selects.clear();
  s.choice = std::string("stub-dialog-id");
  s.registrations = 0;
  for (void*& cb : s.callbacks) {
    cb = nullptr;
  }
}

// A null choice makes the selection return null.
STUB_EXPORT void stub_dialog_set_choice(const char* choice) {
  state().choice =
      choice != nullptr ? std::optional<std::string>(choice) : std::nullopt;
}

STUB_EXPORT int stub_dialog_select_count() {
  return static_cast<int>(state().selects.size());
}

STUB_EXPORT const char* stub_dialog_select_arg(int call, int arg) {
  return state().selects.at(call).at(arg).c_str();
}

STUB_EXPORT int stub_dialog_registrations() { return state().registrations; }

STUB_EXPORT void* stub_dialog_callback(int n) {
  return n >= 1 && n <= 4 ? state().callbacks[n - 1] : nullptr;
}
