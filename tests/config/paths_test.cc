// File names, folders and special folders of the configuration files.
#include "config/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "common/error_codes.h"
#include "config/config_ini.h"
#include "support/files.h"

namespace wendrel {
namespace {

namespace fs = std::filesystem;

using testing::ScopedHome;

class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/wendrel-paths-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  std::string folder_;
};

TEST(MakeFileNameTest, Table) {
  struct Case {
    const char* base;
    const char* suffix;
    const char* name;
  };
  const Case kCases[] = {
      {"policy", "", "policy.ini"},
      {"policy", "test", "policy_test.ini"},
      {"tsa", "a", "tsa_a.ini"},
      {"server", "\xea\xb0\x80", "server_\xea\xb0\x80.ini"},  // bytes kept
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MakeFileName(c.base, c.suffix), c.name);
  }
}

TEST(ReadSuffixTest, Table) {
  struct Case {
    const char* name;
    std::optional<std::string> suffix;  // nullopt: a null pointer
    int32_t code;
    const char* taken;
  };
  const std::string k63(63, 's');
  const Case kCases[] = {
      {"null", std::nullopt, 0, ""},
      {"empty", "", 0, ""},
      {"63 bytes", k63, 0, k63.c_str()},
      {"64 bytes", k63 + "s", kInvalidArgument, ""},
      {"far too long", std::string(5000, 'x'), kInvalidArgument, ""},
      {"a folder in it", "a/b", kInvalidArgument, ""},
      {"a way out of the folder", "../../x", kInvalidArgument, ""},
      {"dots alone stay in the folder", "..", 0, ".."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string out = "stale";
    EXPECT_EQ(ReadSuffix(c.suffix ? c.suffix->c_str() : nullptr, &out), c.code);
    EXPECT_EQ(out, c.taken);
  }
}

TEST_F(PathsTest, SetPathTable) {
  struct Case {
    const char* name;
    std::string folder;
    const char* suffix;
    std::string fullPath;
  };
  const Case kCases[] = {
      {"no trailing slash", folder_ + "/cfg", "", folder_ + "/cfg/policy.ini"},
      {"a trailing slash", folder_ + "/cfg/", "", folder_ + "/cfg/policy.ini"},
      {"a suffix", folder_ + "/cfg", "test", folder_ + "/cfg/policy_test.ini"},
      // A backslash is an ordinary character of a name here.
      {"a backslash", folder_ + "/b\\", "", folder_ + "/b\\/policy.ini"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ConfigIni ini;
    EXPECT_EQ(ini.SetPath(c.folder, "policy", c.suffix), c.fullPath);
    EXPECT_EQ(ini.GetFullPath(), c.fullPath);
    EXPECT_EQ(ini.GetFolder() + ini.GetFileName(), c.fullPath);
    EXPECT_TRUE(fs::is_directory(ini.GetFolder()));
  }
}

TEST_F(PathsTest, SetPathWithEmptyFolderChangesNothing) {
  ConfigIni ini;
  ASSERT_FALSE(ini.SetPath(folder_, "tsa", "").empty());
  EXPECT_EQ(ini.SetPath("", "policy", "x"), "");
  EXPECT_EQ(ini.GetFullPath(), folder_ + "/tsa.ini");
}

TEST_F(PathsTest, MakeDirectoriesCreatesEveryMissingFolder) {
  EXPECT_TRUE(MakeDirectories(folder_ + "/a/b/c/"));
  EXPECT_TRUE(fs::is_directory(folder_ + "/a/b/c"));
  // Text after the last slash is a file name, not a folder.
  EXPECT_TRUE(MakeDirectories(folder_ + "/d/e"));
  EXPECT_TRUE(fs::is_directory(folder_ + "/d"));
  EXPECT_FALSE(fs::exists(folder_ + "/d/e"));
  // Existing folders are passed through.
  EXPECT_TRUE(MakeDirectories(folder_ + "/a/b/c/"));
}

TEST_F(PathsTest, MakeDirectoriesStopsAtAFileOfTheSameName) {
  std::ofstream(folder_ + "/file") << "x";
  EXPECT_FALSE(MakeDirectories(folder_ + "/file/below/"));
  EXPECT_TRUE(fs::is_regular_file(folder_ + "/file"));
  // A path that ends at the file fails the same way.
  EXPECT_FALSE(MakeDirectories(folder_ + "/file/"));
}

TEST_F(PathsTest, ProfileFolderComesFromHome) {
  struct Case {
    const char* name;
    std::string home;
    std::string folder;
  };
  const Case kCases[] = {
      {"absolute", folder_, folder_},
      {"trailing slashes dropped", folder_ + "//", folder_},
      {"the root folder", "/", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScopedHome home(c.home.c_str());
    std::string out;
    ASSERT_TRUE(GetSpecialFolder(kCsidlProfile, &out));
    EXPECT_EQ(out, c.folder);
    EXPECT_EQ(BuildSpecialFolderPath(kCsidlProfile, "AppData/x/"),
              c.folder + "/AppData/x/");
  }
}

TEST_F(PathsTest, ProfileFolderWithoutAUsableHomeComesFromTheUserDatabase) {
  std::string fromDatabase;
  {
    ScopedHome home(nullptr);
    ASSERT_TRUE(GetSpecialFolder(kCsidlProfile, &fromDatabase));
  }
  ASSERT_FALSE(fromDatabase.empty());
  EXPECT_EQ(fromDatabase.front(), '/');
  // A relative HOME is not used.
  ScopedHome home("relative/home");
  std::string out;
  ASSERT_TRUE(GetSpecialFolder(kCsidlProfile, &out));
  EXPECT_EQ(out, fromDatabase);
}

TEST(SpecialFolderTest, ProgramFilesAndUnknownNumbers) {
  std::string out;
  ASSERT_TRUE(GetSpecialFolder(kCsidlProgramFiles, &out));
  EXPECT_EQ(out, "/opt");
  ASSERT_TRUE(GetSpecialFolder(kCsidlProgramFilesX86, &out));
  EXPECT_EQ(out, "/opt");
  EXPECT_EQ(BuildSpecialFolderPath(kCsidlProgramFilesX86, "Belvane/"),
            "/opt/Belvane/");
  out = "stale";
  EXPECT_FALSE(GetSpecialFolder(5, &out));
  EXPECT_EQ(out, "stale");
  // An unknown folder gives no path, not one under the root folder.
  EXPECT_EQ(BuildSpecialFolderPath(5, "AppData/"), "");
}

}  // namespace
}  // namespace wendrel
