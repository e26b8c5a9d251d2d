#include <dlfcn.h>
#include <iconv.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "support/test_platform.h"

namespace wendrel::testing {

const char* const kLibraryFileName = "libwendrelPyx.so";

void* OpenModule(const std::string& path, std::string* error) {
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

std::string MakeTemporaryFolder(const char* prefix) {
  std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    return {};
  }
  return pattern + "/";
}

std::string CaptureStandardOutput(const std::function<void()>& fn) {
  std::fflush(stdout);
  char path[] = "/tmp/wendrel-stdout-XXXXXX";
  int capture = mkstemp(path);
  if (capture < 0) {
    fn();
    return {};
  }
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

}  // namespace wendrel::testing
