// A fresh folder per test, and whole-file reads and writes, for the tests
// of base's file operations.
#ifndef WENDREL_BASE_TESTS_FILE_TEST_SUPPORT_H_
#define WENDREL_BASE_TESTS_FILE_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace wendrel::base::testing {

namespace fs = std::filesystem;

// Replaces whatever the file held. ASSERT_TRUE needs a function that returns void, and a failure
// leaves only this function, so the calling test runs on.
inline void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
inline std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    folder_ = fs::temp_directory_path() /
              ("wendrel-base-" + std::to_string(random()) + "-" +
               std::to_string(random()));
    // create_directory returns false for a folder that already exists, so a name clash fails the
    // test instead of sharing files with another run.
    ASSERT_TRUE(fs::create_directory(folder_)) << folder_;
  }
  void TearDown() override {
    std::error_code ignored;
    // A test may have taken rights away from the folder, and without them its entries could not be
    // removed.
    fs::permissions(folder_, fs::perms::owner_all, ignored);
    fs::remove_all(folder_, ignored);
  }

  fs::path Path(const char* name) const { return folder_ / name; }

  // Every name in the folder, sorted: what a replacement left there.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      const std::u8string name = entry.path().filename().u8string();
      names.emplace_back(name.begin(), name.end());
    }
    // directory_iterator promises no order, so comparing with a fixed list needs the sort.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path folder_;
};

}  // namespace wendrel::base::testing

#endif  // WENDREL_BASE_TESTS_FILE_TEST_SUPPORT_H_
