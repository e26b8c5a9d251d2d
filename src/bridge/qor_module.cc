#include "bridge/qor_module.h"

#include <cerrno>
#include <string>

#include "bridge/canned_answers.h"
#include "common/diagnostic.h"

namespace wendrel {

qorModule::qorModule()
    : notLoadedAnswer(CannedAnswer(kNotLoadedCode, kNotLoadedMessage)) {}

qorModule::~qorModule() { UnloadModules(); }

int qorModule::LoadFrom(std::string folder) {
  if (!folder.empty()) {
    SetFolder(std::move(folder));
  }
  return LoadModules();
}

// Loads moduleFolder + fileName into *module; on failure writes the loader's
// line and returns the error number.
int qorModule::LoadOne(const char* fileName, platform::SharedLibrary* module) {
  char path[kModulePathCapacity] = {};
  std::string errorText;
  int errorNumber = 0;
  // Without a folder the system would search its own library path, and a
  // path too long for the buffer would name another file: neither is loaded.
  if (moduleFolder.empty() || FormatWide(path, sizeof path, "%s%s",
                                         moduleFolder.c_str(), fileName) < 0) {
    errorNumber =
        moduleFolder.empty() ? ENOENT : platform::NameTooLongError();
    std::string shown = moduleFolder + fileName;
    WriteWideDiagnostic(
        "Failed to LoadLibraryEx (",
        shown + "). GetLastError(" + std::to_string(errorNumber) + ")");
    return errorNumber;
  }
  *module = platform::SharedLibrary::Open(path, &errorText, &errorNumber);
  if (!module->IsLoaded()) {
    WriteWideDiagnostic("Failed to LoadLibraryEx (",
                    std::string(path) + "). GetLastError(" +
                        std::to_string(errorNumber) + ")");
    return errorNumber == 0 ? -1 : errorNumber;
  }
  return 0;
}

int qorModule::LoadModules() {
  if (!engineModule.IsLoaded()) {
    if (LoadOne(kEngineFileName, &engineModule) != 0) {
      return kEngineNotLoaded;
    }
    ResolveEntries(engineModule);
  }
  if (dialogModule.IsLoaded()) {
    return kModulesLoaded;
  }
  if (LoadOne(kDialogFileName, &dialogModule) != 0) {
    return kDialogNotLoaded;
  }
  for (int n = 1; n <= 3; ++n) {
    dialogEntries[n] = dialogModule.Ordinal(n);
  }
  return kModulesLoaded;
}

void qorModule::ResolveEntries(const platform::SharedLibrary& engine) {
  for (int n : kEngineOrdinals) {
    engineEntries[n] = engine.Ordinal(n);
  }
}

void qorModule::UnloadModules() {
  engineModule.Close();
  dialogModule.Close();
}

void* qorModule::EngineEntry(int ordinal) const {
  if (!engineModule.IsLoaded() || ordinal < 0 || ordinal > kMaxEngineOrdinal) {
    return nullptr;
  }
  return engineEntries[ordinal];
}

void* qorModule::DialogEntry(int ordinal) const {
  if (!dialogModule.IsLoaded() || ordinal < 1 || ordinal > 3) {
    return nullptr;
  }
  return dialogEntries[ordinal];
}

const char* qorModule::EngineLastError() const {
  auto entry =
      reinterpret_cast<const char* (*)()>(EngineEntry(ordinal::kLastError));
  // An Engine without a last-error entry has no answer to give: it counts
  // as not loaded for that question.
  return entry != nullptr ? entry() : notLoadedAnswer.c_str();
}

ResultPtr qorModule::NotLoaded() const {
  return ResultPtr(CopyResult(notLoadedAnswer));
}

}  // namespace wendrel
