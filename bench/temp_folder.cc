/*
 * Gives a benchmark scratch space that disappears with its owner, and helpers that handle whole
 * files and report file errors by returning false.
 */
#include "temp_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace wendrel::bench {

TempFolder::TempFolder() {
  char pattern[] = "/tmp/wendrel-bench-XXXXXX";
  if (mkdtemp(pattern) != nullptr) {
    path_ = pattern;
  }
}

TempFolder::~TempFolder() {
  // The path is empty when mkdtemp failed, so there is nothing to remove. The error_code overload
  // reports a failed removal without throwing out of the destructor.
  if (!path_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
}

bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  out->assign(std::istreambuf_iterator<char>(in),
              std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Closing flushes the buffer, so an error that shows only then still turns the result false.
  out.close();
  return static_cast<bool>(out);
}

bool CopyFile(const std::string& from, const std::string& to) {
  std::error_code error;
  std::filesystem::copy_file(
      from, to, std::filesystem::copy_options::overwrite_existing, error);
  return !error;
}

}  // namespace wendrel::bench
