// The host's MEMFree, the Engine's last failure and the wiping of secrets
// on POSIX systems.
#include <dlfcn.h>
#include <string.h>

#include <cstring>
#include <string>
#include <string_view>

#include "host_link.h"
#include "secret.h"

namespace tavlo {

MemFreeFn FindMemFree(void* callback) {
  Dl_info info{};
  if (callback == nullptr || ::dladdr(callback, &info) == 0 ||
      info.dli_fname == nullptr || info.dli_fname[0] == '\0') {
    return nullptr;
  }
  // RTLD_NOLOAD only adds a reference to the already loaded object; the
  // host may have loaded it RTLD_LOCAL, so RTLD_DEFAULT would not find it.
  void* handle = ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) {
    return nullptr;
  }
  void* sym = ::dlsym(handle, "MEMFree");
  ::dlclose(handle);  // the host stays loaded: it is calling us
  return reinterpret_cast<MemFreeFn>(sym);
}

LastFailureFn FindEngineLastFailure() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&FindEngineLastFailure), &info) == 0 ||
      info.dli_fname == nullptr) {
    return nullptr;
  }
  // The host library loads both companions from its own folder, so the
  // Engine lies beside this library.
  const std::string_view self(info.dli_fname);
  const std::size_t slash = self.rfind('/');
  std::string path(slash == std::string_view::npos ? std::string_view()
                                                   : self.substr(0, slash + 1));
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

void WipeBytes(void* data, std::size_t size) { explicit_bzero(data, size); }

}  // namespace tavlo
