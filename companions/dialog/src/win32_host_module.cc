// The host's MEMFree and the wiping of secrets on Windows.
#include <windows.h>

#include <cstring>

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

void WipeBytes(void* data, std::size_t size) { SecureZeroMemory(data, size); }

}  // namespace tavlo
