// The Windows side of the Engine's test support, for tests that run under
// Wine and check the Engine against the Linux openssl: shell commands run on
// the Linux side through Wine's own spawn call, and temporary folders lie
// under /tmp, which names the same folder on both sides.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine_test_support.h"

namespace qor::test {
namespace {

using SpawnFunction = long (*)(char* const argv[], int wait);

// Wine's ntdll runs a Linux program and, with `wait`, gives its exit
// status; Windows has no such call, and these tests need Wine.
SpawnFunction LinuxSpawn() {
  static const SpawnFunction spawn = reinterpret_cast<SpawnFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"),
                                             "__wine_unix_spawnvp")));
  return spawn;
}

}  // namespace

TempDir::TempDir() {
  static volatile LONG counter = 0;
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    char name[96];
    std::snprintf(name, sizeof name, "/tmp/qor-engine-test-%lx-%lx-%x",
                  GetCurrentProcessId(), InterlockedIncrement(&counter),
                  static_cast<unsigned>(GetTickCount()));
    if (CreateDirectoryA(name, nullptr)) {
      path_ = name;
    }
  }
  if (path_.empty()) {
    ADD_FAILURE() << "no temporary folder under /tmp";
  }
}

int RunCommand(const std::string& command, std::string* out, std::string* err) {
  const SpawnFunction spawn = LinuxSpawn();
  if (spawn == nullptr) {
    ADD_FAILURE() << "shell commands need Wine";
    return -1;
  }
  TempDir dir;
  const std::string outPath = dir / "out";
  const std::string errPath = dir / "err";
  std::string line = "( " + command + " ) >" + ShellQuote(outPath) + " 2>" +
                     ShellQuote(errPath) + " </dev/null";
  std::string shell = "/bin/sh";
  std::string dashC = "-c";
  char* argv[] = {shell.data(), dashC.data(), line.data(), nullptr};
  const long status = spawn(argv, 1);
  if (out != nullptr) {
    *out = ReadFile(outPath);
  }
  if (err != nullptr) {
    *err = ReadFile(errPath);
  }
  return status >= 0 && status < 256 ? static_cast<int>(status) : -1;
}

bool MakeFifo(const std::string& /*path*/) { return false; }

// ctest's timeout ends a test that blocks under Wine.
Watchdog::Watchdog(unsigned /*seconds*/) {}
Watchdog::~Watchdog() = default;

}  // namespace qor::test
