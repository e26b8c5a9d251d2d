// The POSIX side of the Engine's test support: temporary folders and shell
// commands.
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine_test_support.h"

namespace qor::test {

TempDir::TempDir() {
  std::string templ =
      (std::filesystem::temp_directory_path() / "qor-engine-test-XXXXXX")
          .string();
  if (mkdtemp(templ.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
  }
  path_ = templ;
}

int RunCommand(const std::string& command, std::string* out, std::string* err) {
  TempDir dir;
  const std::string outPath = dir / "out";
  const std::string errPath = dir / "err";
  const std::string line = "( " + command + " ) >" + ShellQuote(outPath) +
                           " 2>" + ShellQuote(errPath) + " </dev/null";
  const int status = std::system(line.c_str());
  if (out != nullptr) {
    *out = ReadFile(outPath);
  }
  if (err != nullptr) {
    *err = ReadFile(errPath);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool MakeFifo(const std::string& path) {
  if (mkfifo(path.c_str(), 0600) != 0) {
    ADD_FAILURE() << "mkfifo " << path << " failed";
    return false;
  }
  return true;
}

Watchdog::Watchdog(unsigned seconds) { alarm(seconds); }
Watchdog::~Watchdog() { alarm(0); }

}  // namespace qor::test
