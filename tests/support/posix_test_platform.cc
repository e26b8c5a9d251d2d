#include <dlfcn.h>
#include <iconv.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "support/test_platform.h"

namespace wendrel::testing {

const bool kWindowsBuild = false;
const char* const kLibraryFileName = "libwendrelPyx.so";

std::string NativePath(std::string path) { return path; }

void* OpenModule(const std::string& path, std::string* error) {
  // RTLD_NOW makes an unresolved function fail here and not at its first call; RTLD_LOCAL keeps
  // the module's symbols from serving modules loaded later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr && error != nullptr) {
    const char* text = dlerror();
    *error = text != nullptr ? text : "";
  }
  return handle;
}

void* ModuleSymbol(void* module, const char* name) {
  return module != nullptr ? dlsym(module, name) : nullptr;
}

void CloseModule(void* module) { dlclose(module); }

bool IsModuleLoaded(const std::string& path) {
  // RTLD_NOLOAD never loads the file, but success still adds a reference, which the dlclose below
  // gives back.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) {
    return false;
  }
  dlclose(handle);
  return true;
}

std::string ModulePathOf(const void* address) {
  Dl_info info;
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  return info.dli_fname;
}

void* LoadedModuleSymbol(const std::string& path, const char* name) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) {
    return nullptr;
  }
  // The module stays loaded through the caller's own reference.
  void* symbol = dlsym(handle, name);
  dlclose(handle);
  return symbol;
}

std::string MakeTemporaryFolder(const char* prefix) {
  // mkdtemp overwrites the six X characters in place, so it needs a writable string.
  std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    return {};
  }
  return pattern + "/";
}

void SetDiagnosticSetting(const char* value) {
  if (value != nullptr) {
    setenv("WENDRELPYX_DIAGNOSTICS", value, 1);
  } else {
    unsetenv("WENDRELPYX_DIAGNOSTICS");
  }
}

std::string CaptureStandardOutput(const std::function<void()>& fn) {
  // Text already buffered belongs to the real output and would otherwise end up in the capture.
  // The flush after fn likewise has to come before the descriptor is restored.
  std::fflush(stdout);
  char path[] = "/tmp/wendrel-stdout-XXXXXX";
  int capture = mkstemp(path);
  if (capture < 0) {
    fn();
    return {};
  }
  // The file loses its name at once but lives until its descriptors are closed.
  unlink(path);
  int saved = dup(STDOUT_FILENO);
  dup2(capture, STDOUT_FILENO);
  fn();
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string text;
  lseek(capture, 0, SEEK_SET);
  char buffer[4096];
  ssize_t n;
  while ((n = read(capture, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<size_t>(n));
  }
  close(capture);
  return text;
}

bool Utf8ToEucKr(const std::string& utf8, std::string* out) {
  iconv_t cd = iconv_open("EUC-KR", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    return false;
  }
  // Room to spare, trimmed afterwards: a Hangul syllable of three UTF-8 bytes gets 10 bytes, uses
  // 2, leaves 8, and the string shrinks to 2.
  out->assign(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* dst = out->data();
  size_t dstLeft = out->size();
  bool ok = iconv(cd, &in, &inLeft, &dst, &dstLeft) != static_cast<size_t>(-1);
  iconv_close(cd);
  out->resize(out->size() - dstLeft);
  return ok;
}

// Returns the previous mask, so the caller can restore it.
unsigned SetFileCreationMask(unsigned mask) {
  return static_cast<unsigned>(umask(static_cast<mode_t>(mask)));
}

std::string ProgramFilesFolder(int) { return "/opt"; }

// Null removes HOME for the scope. The old value is copied because setenv may invalidate the
// pointer from getenv, and hadOld_ tells an unset variable from an empty one.
ScopedProfileFolder::ScopedProfileFolder(const char* folder) {
  if (const char* old = getenv("HOME")) {
    hadOld_ = true;
    old_ = old;
  }
  if (folder != nullptr) {
    setenv("HOME", folder, 1);
  } else {
    unsetenv("HOME");
  }
}

ScopedProfileFolder::~ScopedProfileFolder() {
  if (hadOld_) {
    setenv("HOME", old_.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
}

// Returns -1 for an unknown name, a failed fork or a child that did not exit normally. Otherwise
// only the low eight bits of the body's result arrive: 256 reads as 0.
int RunChild(const char* name, const std::string& argument) {
  auto found = ChildBodies().find(name);
  if (found == ChildBodies().end()) {
    return -1;
  }
  // Output still buffered at the fork would exist in both processes and could be written twice.
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) {
    return -1;
  }
  if (child == 0) {
    // _exit skips the exit handlers and static destructors inherited from the test process.
    _exit(found->second(argument));
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

}  // namespace wendrel::testing
