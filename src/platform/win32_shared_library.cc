#include <windows.h>

#include <cstring>
#include <optional>
#include <utility>

#include "base/module.h"
#include "platform/shared_library.h"
#include "platform/win32_wide.h"

namespace wendrel::platform {
namespace {

HMODULE AsModule(void* handle) { return static_cast<HMODULE>(handle); }

// Anything inside this module tells which module it is.
constinit const char kModuleAnchor = 0;

}  // namespace

SharedLibrary::~SharedLibrary() { Close(); }

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
  // Without this test a self-move would unload the module it is meant to keep.
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

SharedLibrary SharedLibrary::Open(const std::string& path,
                                  std::string* errorText, int* errorNumber) {
  std::wstring widePath;
  HMODULE module = nullptr;
  // This stays the reported error when the path is not valid UTF-8, since the loader is then not
  // called.
  DWORD error = ERROR_INVALID_NAME;
  if (Utf8ToWide(path, &widePath)) {
    // The companions' own dependencies are looked for in their folder first.
    // No message box for a missing or broken file: the caller reports it.
    DWORD oldMode = 0;
    bool modeSet = SetThreadErrorMode(
        SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
    module = LoadLibraryExW(widePath.c_str(), nullptr,
                            LOAD_WITH_ALTERED_SEARCH_PATH);
    // Read before the old mode is restored, because a later Win32 call may overwrite the thread's
    // last error.
    error = GetLastError();
    if (modeSet) {
      SetThreadErrorMode(oldMode, nullptr);
    }
  }
  if (module == nullptr) {
    if (errorText != nullptr) {
      *errorText = "LoadLibraryExW failed";
    }
    if (errorNumber != nullptr) {
      *errorNumber = static_cast<int>(error);
    }
  }
  return SharedLibrary(module);
}

void* SharedLibrary::Ordinal(int n) const {
  // GetProcAddress takes a value up to 0xFFFF as an ordinal and a larger one as the address of a
  // name, so 0x10000 would be read as a string pointer.
  if (handle_ == nullptr || n < 1 || n > 0xFFFF) {
    return nullptr;
  }
  FARPROC entry = GetProcAddress(AsModule(handle_), MAKEINTRESOURCEA(n));
  void* address = nullptr;
  static_assert(sizeof address == sizeof entry);
  std::memcpy(&address, &entry, sizeof address);
  return address;
}

void SharedLibrary::Close() noexcept {
  if (handle_ != nullptr) {
    FreeLibrary(AsModule(std::exchange(handle_, nullptr)));
  }
}

int NameTooLongError() { return ERROR_FILENAME_EXCED_RANGE; }

std::string OwnModulePath() {
  const std::optional<std::wstring> name =
      base::ModulePathOf(&kModuleAnchor, base::ModuleLinks::kResolved);
  std::string path;
  return name && WideToUtf8(*name, &path) ? path : std::string();
}

}  // namespace wendrel::platform
