#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>

#include "base/module.h"

namespace wendrel::base {
namespace {

struct FreeDeleter {
  void operator()(char* p) const noexcept { free(p); }
};

// The program's own file. The loader names the program by the command that
// started it (a bare name found in PATH, a path relative to the folder it
// was started in), which names no file once the folder changes.
std::optional<std::string> ProgramFile() {
  std::string path(PATH_MAX, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0) {
      return std::nullopt;
    }
    if (static_cast<std::size_t>(n) < path.size()) {
      path.resize(static_cast<std::size_t>(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

std::optional<NativePath> ModulePathOf(const void* address, ModuleLinks links) {
  Dl_info info{};
  link_map* map = nullptr;
  if (address == nullptr ||
      dladdr1(address, &info, reinterpret_cast<void**>(&map),
              RTLD_DL_LINKMAP) == 0 ||
      map == nullptr) {
    return std::nullopt;
  }
  // The program's own entry in the loader's list has no name.
  if (map->l_name == nullptr || map->l_name[0] == '\0') {
    return ProgramFile();
  }
  if (info.dli_fname == nullptr || info.dli_fname[0] == '\0') {
    return std::nullopt;
  }
  if (links == ModuleLinks::kResolved) {
    const std::unique_ptr<char, FreeDeleter> real(
        realpath(info.dli_fname, nullptr));
    if (real != nullptr) {
      return std::string(real.get());
    }
  }
  return std::string(info.dli_fname);
}

std::optional<NativePath> ModuleFolderOf(const void* address,
                                         ModuleLinks links) {
  std::optional<NativePath> path = ModulePathOf(address, links);
  if (!path) {
    return std::nullopt;
  }
  const std::size_t slash = path->rfind('/');
  if (slash == std::string::npos) {
    return std::nullopt;
  }
  path->resize(slash == 0 ? 1 : slash);
  return path;
}

}  // namespace wendrel::base
