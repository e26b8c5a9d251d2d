// Small file helpers shared by the configuration tests. Paths are UTF-8 on
// every system.
#ifndef WENDREL_TESTS_SUPPORT_FILES_H_
#define WENDREL_TESTS_SUPPORT_FILES_H_

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace wendrel::testing {

// A path of the standard library from UTF-8 bytes, which a std::string
// alone is not on Windows (there it is read in the ANSI code page).
inline std::filesystem::path Utf8Path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The UTF-8 bytes of a path of the standard library.
inline std::string Utf8Of(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(Utf8Path(path), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(Utf8Path(path), std::ios::binary) << bytes;
}

}  // namespace wendrel::testing

#endif  // WENDREL_TESTS_SUPPORT_FILES_H_
