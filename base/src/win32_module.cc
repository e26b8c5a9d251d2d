/*
 * Finds the module that holds an address and asks Windows for a module's path.
 */
#include "base/win32_module.h"

namespace wendrel::base {

HMODULE ModuleOf(const void* address) {
  HMODULE module = nullptr;
  // With the FROM_ADDRESS flag the name parameter is read as an address, hence the cast.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(address), &module)) {
    return nullptr;
  }
  return module;
}

std::optional<std::wstring> ModuleFileName(HMODULE module) {
  // No Windows path is longer than 32767 characters.
  constexpr std::size_t kLongestPath = 32768;
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, name.data(),
                                            static_cast<DWORD>(name.size()));
    if (length == 0) {
      return std::nullopt;
    }
    // A cut name returns the full buffer size, so only a smaller length proves that the path fits.
    // The size doubles from 260 up to 33280, the last try.
    if (length < name.size()) {
      name.resize(length);
      return name;
    }
    if (name.size() >= kLongestPath) {
      return std::nullopt;
    }
    name.resize(name.size() * 2);
  }
}

}  // namespace wendrel::base
