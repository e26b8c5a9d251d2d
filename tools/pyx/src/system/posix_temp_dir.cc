/*
 * Makes a uniquely named folder with mkdtemp and removes it with its content on destruction unless
 * kept.
 */
#include <stdlib.h>
#include <string.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "cli/failure.h"
#include "system/temp_dir.h"

namespace pyx {

TempDir::TempDir(const std::string& prefix) {
  // A relative TMPDIR is passed over for /tmp, so the path holds after a change of directory.
  const char* base = getenv("TMPDIR");
  std::string tmpl =
      std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/" +
      prefix + "-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    LocalError("cannot make a temporary folder: " +
               std::string(strerror(errno)));
  }
  path_ = buf.data();
}

TempDir::~TempDir() {
  if (!keep_ && !path_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
}

}  // namespace pyx
