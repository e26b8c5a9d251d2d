// The host's MEMFree, the Engine's last failure and the wiping of secrets
// on Windows.
#include <windows.h>

#include <cstring>
#include <optional>
#include <string>

#include "base/win32_module.h"
#include "host_link.h"
#include "secret.h"

namespace tavlo {

MemFreeFn FindMemFree(void* callback) {
  HMODULE host = nullptr;
  // The module that holds the callback, without taking a reference: the
  // host stays loaded while it calls us.
  if (callback == nullptr ||
      !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(callback), &host)) {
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
  const std::optional<std::wstring> self =
      wendrel::base::ModuleFileName(wendrel::base::ModuleOf(
          reinterpret_cast<const void*>(&FindEngineLastFailure)));
  if (!self) {
    return nullptr;
  }
  // The host library loads both companions from its own folder, so the
  // Engine lies beside this library.
  const std::size_t separator = self->find_last_of(L"\\/");
  std::wstring path = separator == std::wstring::npos
                          ? std::wstring()
                          : self->substr(0, separator + 1);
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

void WipeBytes(void* data, std::size_t size) { SecureZeroMemory(data, size); }

}  // namespace tavlo
