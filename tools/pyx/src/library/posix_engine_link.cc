#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <wendrelPyx.h>

#include <string>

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
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&Initialize), &info) == 0 ||
      info.dli_fname == nullptr) {
    return ".";
  }
  char real[PATH_MAX];
  std::string path =
      realpath(info.dli_fname, real) != nullptr ? real : info.dli_fname;
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace pyx
