#include <dlfcn.h>
#include <wendrelPyx.h>

#include <string>

#include "base/module.h"
#include "library/engine_link.h"

namespace pyx {

// A reference to the already loaded Engine, dropped again at once, since
// the library keeps it loaded until Destroy; ordinal N is the symbol
// ordinal_N.
void* EngineEntry(int ordinal) {
  const std::string name = "ordinal_" + std::to_string(ordinal);
  const std::string path = LibraryFolder() + "/QorModule64.dll";
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (handle == nullptr) {
    return nullptr;
  }
  void* sym = dlsym(handle, name.c_str());
  dlclose(handle);
  return sym;
}

std::string LibraryFolder() {
  return wendrel::base::ModuleFolderOf(reinterpret_cast<void*>(&Initialize),
                                       wendrel::base::ModuleLinks::kResolved)
      .value_or(".");
}

}  // namespace pyx
