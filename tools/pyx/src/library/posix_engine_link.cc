#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <wendrelPyx.h>

#include "engine_link.h"

namespace pyx {
namespace {

// A reference to the already loaded Engine; dropped again at once, since
// the library keeps it loaded until Destroy.
void* EngineSymbol(const char* name) {
  const std::string path = LibraryFolder() + "/QorModule64.dll";
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (handle == nullptr) {
    return nullptr;
  }
  void* sym = dlsym(handle, name);
  dlclose(handle);
  return sym;
}

std::optional<std::string> Answer(const char* text) {
  if (text == nullptr) {
    return std::nullopt;
  }
  return std::string(text);
}

}  // namespace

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

std::optional<std::string> EngineCertificateList() {
  using List = const char* (*)(const char*, const char*);
  auto list = reinterpret_cast<List>(EngineSymbol("ordinal_8"));
  if (list == nullptr) {
    return std::nullopt;
  }
  return Answer(list("", ""));
}

std::optional<std::string> EngineLastFailure() {
  using Last = const char* (*)();
  auto last = reinterpret_cast<Last>(EngineSymbol("ordinal_67"));
  if (last == nullptr) {
    return std::nullopt;
  }
  return Answer(last());
}

}  // namespace pyx
