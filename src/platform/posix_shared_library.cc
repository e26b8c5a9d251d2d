#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "base/module.h"
#include "platform/shared_library.h"

namespace wendrel::platform {
namespace {

// dlopen does not set errno, so find out why the file could not be used.
int OpenErrorNumber(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    return errno;
  }
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return errno;
  }
  close(fd);
  return 0;
}

}  // namespace

SharedLibrary::~SharedLibrary() { Close(); }

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

SharedLibrary SharedLibrary::Open(const std::string& path,
                                  std::string* errorText, int* errorNumber) {
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* text = dlerror();
    if (errorText != nullptr) {
      *errorText = text != nullptr ? text : "";
    }
    if (errorNumber != nullptr) {
      *errorNumber = OpenErrorNumber(path);
    }
  }
  return SharedLibrary(handle);
}

void* SharedLibrary::Ordinal(int n) const {
  if (handle_ == nullptr) {
    return nullptr;
  }
  char name[32];
  std::snprintf(name, sizeof name, "ordinal_%d", n);
  return dlsym(handle_, name);
}

void SharedLibrary::Close() noexcept {
  if (handle_ != nullptr) {
    dlclose(handle_);
    handle_ = nullptr;
  }
}

int NameTooLongError() { return ENAMETOOLONG; }

std::string OwnModulePath() {
  // The companions are installed beside the library's real file; a link to
  // it from another folder (libwendrelPyx.so.1 in a system folder, say)
  // must not send the search there.
  return base::ModulePathOf(reinterpret_cast<void*>(&OwnModulePath),
                            base::ModuleLinks::kResolved)
      .value_or(std::string());
}

}  // namespace wendrel::platform
