// Small file and environment helpers shared by the configuration tests.
#ifndef WENDREL_TESTS_SUPPORT_FILES_H_
#define WENDREL_TESTS_SUPPORT_FILES_H_

#include <stdlib.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace wendrel::testing {

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Sets HOME (or unsets it, for null) for one test and puts the old value
// back.
class ScopedHome {
 public:
  explicit ScopedHome(const char* value) {
    if (const char* old = getenv("HOME")) {
      saved_ = old;
    }
    if (value != nullptr) {
      setenv("HOME", value, 1);
    } else {
      unsetenv("HOME");
    }
  }
  explicit ScopedHome(const std::string& value) : ScopedHome(value.c_str()) {}
  ~ScopedHome() {
    if (saved_.has_value()) {
      setenv("HOME", saved_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

 private:
  std::optional<std::string> saved_;
};

}  // namespace wendrel::testing

#endif  // WENDREL_TESTS_SUPPORT_FILES_H_
