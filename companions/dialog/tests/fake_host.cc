// Stands in for libwendrelPyx in the Dialog library's tests: exports MEMFree
// and four callbacks that answer like the reference Engine would, and logs
// every call so the tests can check what the chooser asked for.
#include <stdlib.h>
#include <string.h>

#include <cstdio>
#include <memory>
#include <string>

#ifdef _WIN32
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#else
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

FAKE_EXPORT void FakeConfigure(const char* listAnswer, const char* password,
                               const char* logPath);
FAKE_EXPORT int FakeOutstanding();
FAKE_EXPORT void MEMFree(void* p);
FAKE_EXPORT const char* FakeList(const char* folder, const char* options);
FAKE_EXPORT char* FakeLoad(const char* cert, const char* key,
                           const char* password);
FAKE_EXPORT char* FakeRelease(const char* id);
FAKE_EXPORT char* FakeAllowExpired(const char* value);

namespace {

// Freed when the host unloads this library (a clang build really unmaps it,
// and what only its globals pointed to would then count as leaked).
std::unique_ptr<std::string> gList;
std::unique_ptr<std::string> gPassword;
std::unique_ptr<std::string> gLogPath;
int gOutstanding = 0;

void Log(const std::string& line) {
  if (gLogPath == nullptr) {
    return;
  }
  if (FILE* f = std::fopen(gLogPath->c_str(), "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

char* Copy(const std::string& text) {
  char* p = static_cast<char*>(malloc(text.size() + 1));
  memcpy(p, text.c_str(), text.size() + 1);
  ++gOutstanding;
  return p;
}

}  // namespace

FAKE_EXPORT void FakeConfigure(const char* listAnswer, const char* password,
                               const char* logPath) {
  gList = std::make_unique<std::string>(listAnswer);
  gPassword = std::make_unique<std::string>(password);
  gLogPath = std::make_unique<std::string>(logPath);
}

FAKE_EXPORT int FakeOutstanding() { return gOutstanding; }

FAKE_EXPORT void MEMFree(void* p) {
  if (p != nullptr) {
    --gOutstanding;
    free(p);
  }
}

FAKE_EXPORT const char* FakeList(const char* folder, const char* options) {
  Log(std::string("list folder=[") + folder + "] options=[" + options + "]");
  return gList->c_str();
}

FAKE_EXPORT char* FakeLoad(const char* cert, const char* key,
                           const char* password) {
  const bool ok = *gPassword == password;
  Log(std::string("load ") + cert + " " + key + (ok ? " good" : " wrong") +
      " length=" + std::to_string(strlen(password)));
  return ok ? Copy(std::string("id-") + cert) : nullptr;
}

FAKE_EXPORT char* FakeRelease(const char* id) {
  Log(std::string("release ") + id);
  return Copy("{\"initCert\":\"true\"}");
}

FAKE_EXPORT char* FakeAllowExpired(const char* value) {
  Log(std::string("allowExpired ") + value);
  return Copy("{\"allowExpiredCert\":\"true\"}");
}
