// The host's MEMFree and the Engine's last failure on POSIX systems.
#include <dlfcn.h>

#include <cstring>
#include <optional>
#include <string>

#include "base/module.h"
#include "host_link.h"

namespace tavlo {

MemFreeFn FindMemFree(void* callback) {
  // The name the host was loaded by, which RTLD_NOLOAD matches again.
  const std::optional<std::string> host = wendrel::base::ModulePathOf(
      callback, wendrel::base::ModuleLinks::kAsLoaded);
  if (!host) {
    return nullptr;
  }
  // RTLD_NOLOAD only adds a reference to the already loaded object; the
  // host may have loaded it RTLD_LOCAL, so RTLD_DEFAULT would not find it.
  void* handle = ::dlopen(host->c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) {
    return nullptr;
  }
  void* sym = ::dlsym(handle, "MEMFree");
  ::dlclose(handle);  // the host stays loaded: it is calling us
  return reinterpret_cast<MemFreeFn>(sym);
}

LastFailureFn FindEngineLastFailure() {
  // The host library loads both companions from its own folder, so the
  // Engine lies beside this library.
  const std::optional<std::string> folder = wendrel::base::ModuleFolderOf(
      reinterpret_cast<const void*>(&FindEngineLastFailure),
      wendrel::base::ModuleLinks::kAsLoaded);
  if (!folder) {
    return nullptr;
  }
  std::string path = *folder;
  if (path.back() != '/') {
    path += '/';
  }
  path += kEngineFileName;
  // RTLD_NOLOAD: an Engine that is not loaded already is none of ours, and
  // its last failure would say nothing about this load.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) {
    return nullptr;
  }
  const std::string symbol =
      "ordinal_" + std::to_string(kEngineLastFailureOrdinal);
  void* sym = ::dlsym(handle, symbol.c_str());
  ::dlclose(handle);  // the host holds the Engine while it calls us
  LastFailureFn entry = nullptr;
  static_assert(sizeof entry == sizeof sym);
  std::memcpy(&entry, &sym, sizeof entry);
  return entry;
}

}  // namespace tavlo
