// The host's MEMFree and the Engine's last failure on Windows.
#include <windows.h>

#include <cstring>
#include <optional>
#include <string>

#include "base/module.h"
#include "base/win32_module.h"
#include "host_link.h"

namespace tavlo {

MemFreeFn FindMemFree(void* callback) {
  // The module that holds the callback, without taking a reference: the
  // host stays loaded while it calls us.
  const HMODULE host =
      callback != nullptr ? wendrel::base::ModuleOf(callback) : nullptr;
  if (host == nullptr) {
    return nullptr;
  }
  // The library exports MEMFree by name as well as by ordinal.
  FARPROC entry = GetProcAddress(host, "MEMFree");
  MemFreeFn memFree = nullptr;
  static_assert(sizeof memFree == sizeof entry);
  std::memcpy(&memFree, &entry, sizeof memFree);
  return memFree;
}

LastFailureFn FindEngineLastFailure() {
  // The host library loads both companions from its own folder, so the
  // Engine lies beside this library.
  const std::optional<std::wstring> folder = wendrel::base::ModuleFolderOf(
      reinterpret_cast<const void*>(&FindEngineLastFailure),
      wendrel::base::ModuleLinks::kAsLoaded);
  if (!folder) {
    return nullptr;
  }
  std::wstring path = *folder + L"\\";
  for (const char* c = kEngineFileName; *c != '\0'; ++c) {
    path.push_back(static_cast<wchar_t>(*c));
  }
  // No reference is taken: the host holds the Engine while it calls us. An
  // Engine not loaded already is none of ours, and is not loaded here.
  HMODULE engine = GetModuleHandleW(path.c_str());
  if (engine == nullptr) {
    return nullptr;
  }
  FARPROC entry = GetProcAddress(
      engine, reinterpret_cast<LPCSTR>(
                  static_cast<ULONG_PTR>(kEngineLastFailureOrdinal)));
  LastFailureFn lastFailure = nullptr;
  static_assert(sizeof lastFailure == sizeof entry);
  std::memcpy(&lastFailure, &entry, sizeof lastFailure);
  return lastFailure;
}

}  // namespace tavlo
