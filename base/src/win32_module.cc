/*
 * Finds the file path or the folder of the loaded module that contains a given address.
 * ModuleFolderOf cuts the path it gets from ModulePathOf, which chains ModuleOf and
 * ModuleFileName; a failure at any step ends as nullopt.
 */
#include "base/win32_module.h"

#include "base/module.h"

namespace wendrel::base {

HMODULE ModuleOf(const void* address) {
  HMODULE module = nullptr;
  // The first flag makes the call take the pointer as an address inside the module, not as a name.
  // The second leaves the reference count alone, so a caller must not free the handle.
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
    // A cut-off path returns the whole buffer size, so only a shorter length is complete.
    // Otherwise the buffer doubles from 260 characters, at most to 33280.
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

std::optional<NativePath> ModulePathOf(const void* address,
                                       ModuleLinks /*links*/) {
  // A null module would name the program, which holds no null address.
  const HMODULE module = address != nullptr ? ModuleOf(address) : nullptr;
  return module != nullptr ? ModuleFileName(module) : std::nullopt;
}

std::optional<NativePath> ModuleFolderOf(const void* address,
                                         ModuleLinks links) {
  std::optional<NativePath> path = ModulePathOf(address, links);
  if (!path) {
    return std::nullopt;
  }
  const std::size_t separator = path->find_last_of(L"\\/");
  if (separator == std::wstring::npos) {
    return std::nullopt;
  }
  path->resize(separator);
  return path;
}

}  // namespace wendrel::base
