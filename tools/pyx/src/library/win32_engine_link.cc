#include <wendrelPyx.h>
#include <windows.h>

#include <cstring>
#include <optional>

#include "base/module.h"
#include "library/engine_link.h"
#include "text/wide_text.h"

namespace pyx {

// Found without taking a reference (the library keeps the Engine loaded
// until Destroy); by ordinal, as the library calls them.
void* EngineEntry(int ordinal) {
  const std::wstring path = WideFromUtf8(LibraryFolder() + "\\QorModule64.dll");
  HMODULE engine = path.empty() ? nullptr : GetModuleHandleW(path.c_str());
  if (engine == nullptr) {
    return nullptr;
  }
  FARPROC entry = GetProcAddress(engine, MAKEINTRESOURCEA(ordinal));
  void* address = nullptr;
  static_assert(sizeof address == sizeof entry);
  std::memcpy(&address, &entry, sizeof address);
  return address;
}

std::string LibraryFolder() {
  // The library's own module: the one that holds its Initialize export.
  const std::optional<std::wstring> folder =
      wendrel::base::ModuleFolderOf(reinterpret_cast<const void*>(&Initialize),
                                    wendrel::base::ModuleLinks::kResolved);
  return folder ? Utf8FromWide(*folder) : ".";
}

}  // namespace pyx
