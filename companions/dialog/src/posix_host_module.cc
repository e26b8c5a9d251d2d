// The host's MEMFree and the wiping of secrets on POSIX systems.
#include <dlfcn.h>
#include <string.h>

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

void WipeBytes(void* data, std::size_t size) { explicit_bzero(data, size); }

}  // namespace tavlo
