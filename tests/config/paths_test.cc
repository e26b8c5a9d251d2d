// File names, folders and special folders of the configuration files.
#include "config/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "common/error_codes.h"
#include "config/config_ini.h"
#include "support/files.h"
#include "support/test_platform.h"

namespace wendrel {
namespace {

namespace fs = std::filesystem;

using testing::kWindowsBuild;
using testing::NativePath;
using testing::ScopedProfileFolder;
using testing::Utf8Path;

class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing::MakeTemporaryFolder("wendrel-paths");
    ASSERT_FALSE(folder_.empty());
    folder_.pop_back();  // the separator
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(Utf8Path(folder_), ignored);
  }
  // folder_ and the relative path, in the system's separators.
  std::string In(const std::string& relative) const {
    return folder_ + NativePath(relative);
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
      // A backslash separates folders on Windows only.
      {"a backslash", "a\\b", kWindowsBuild ? kInvalidArgument : 0,
       kWindowsBuild ? "" : "a\\b"},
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
      {"no trailing slash", In("/cfg"), "", In("/cfg/policy.ini")},
      {"a trailing slash", In("/cfg/"), "", In("/cfg/policy.ini")},
      {"a suffix", In("/cfg"), "test", In("/cfg/policy_test.ini")},
      // A backslash is an ordinary character of a name on Linux, and on
      // Windows the separator it is.
      {"a backslash", folder_ + "/b\\", "",
       kWindowsBuild ? folder_ + "/b\\policy.ini"
                     : folder_ + "/b\\/policy.ini"},
      // Only the system's own separator ends a folder: on Windows a
      // trailing "/" is followed by a backslash.
      {"a trailing \"/\"", folder_ + "/s/", "",
       kWindowsBuild ? folder_ + "/s/\\policy.ini" : folder_ + "/s/policy.ini"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ConfigIni ini;
    EXPECT_EQ(ini.SetPath(c.folder, "policy", c.suffix), c.fullPath);
    EXPECT_EQ(ini.GetFullPath(), c.fullPath);
    EXPECT_EQ(ini.GetFolder() + ini.GetFileName(), c.fullPath);
    EXPECT_TRUE(fs::is_directory(Utf8Path(ini.GetFolder())));
  }
}

TEST_F(PathsTest, SetPathWithEmptyFolderChangesNothing) {
  ConfigIni ini;
  ASSERT_FALSE(ini.SetPath(folder_, "tsa", "").empty());
  EXPECT_EQ(ini.SetPath("", "policy", "x"), "");
  EXPECT_EQ(ini.GetFullPath(), In("/tsa.ini"));
}

TEST_F(PathsTest, MakeDirectoriesCreatesEveryMissingFolder) {
  EXPECT_TRUE(MakeDirectories(In("/a/b/c/")));
  EXPECT_TRUE(fs::is_directory(Utf8Path(In("/a/b/c"))));
  // Text after the last slash is a file name, not a folder.
  EXPECT_TRUE(MakeDirectories(In("/d/e")));
  EXPECT_TRUE(fs::is_directory(Utf8Path(In("/d"))));
  EXPECT_FALSE(fs::exists(Utf8Path(In("/d/e"))));
  // Existing folders are passed through.
  EXPECT_TRUE(MakeDirectories(In("/a/b/c/")));
  // Windows takes either separator.
  EXPECT_TRUE(MakeDirectories(folder_ + "/f/g/"));
  EXPECT_TRUE(fs::is_directory(Utf8Path(In("/f/g"))));
}

TEST_F(PathsTest, MakeDirectoriesStopsAtAFileOfTheSameName) {
  testing::WriteBytes(In("/file"), "x");
  EXPECT_FALSE(MakeDirectories(In("/file/below/")));
  EXPECT_TRUE(fs::is_regular_file(Utf8Path(In("/file"))));
  // A path that ends at the file fails the same way.
  EXPECT_FALSE(MakeDirectories(In("/file/")));
}

// The profile folder is HOME on Linux and the system's answer on Windows;
// the test sets either (support/test_platform.h).
TEST_F(PathsTest, ProfileFolderComesFromHome) {
  struct Case {
    const char* name;
    std::string home;
    bool found;
    std::string folder;
  };
  const Case kCases[] = {
      {"absolute", folder_, true, folder_},
      {"trailing separators dropped", folder_ + NativePath("//"), true,
       folder_},
      // Windows gives no folder rather than the root of no drive.
      {"the root folder", NativePath("/"), !kWindowsBuild, ""},
      {"a drive's root folder (Windows)", "C:\\", true, "C:"},
      {"hangul", folder_ + NativePath("/\xed\x99\x8d \xea\xb8\xb8"), true,
       folder_ + NativePath("/\xed\x99\x8d \xea\xb8\xb8")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (!kWindowsBuild && c.home.front() != '/') {
      continue;  // a relative HOME is the case below
    }
    ScopedProfileFolder home(c.home);
    std::string out = "stale";
    ASSERT_EQ(GetSpecialFolder(kCsidlProfile, &out), c.found);
    if (!c.found) {
      EXPECT_EQ(out, "stale");
      EXPECT_EQ(BuildSpecialFolderPath(kCsidlProfile, "AppData/x/"), "");
      continue;
    }
    EXPECT_EQ(out, c.folder);
    EXPECT_EQ(BuildSpecialFolderPath(kCsidlProfile, "AppData/x/"),
              c.folder + NativePath("/AppData/x/"));
  }
}

TEST_F(PathsTest, ProfileFolderWithoutAUsableHomeComesFromTheUserDatabase) {
  if (kWindowsBuild) {
    GTEST_SKIP() << "Windows has no HOME: the profile folder is always the "
                    "system's";
  }
  std::string fromDatabase;
  {
    ScopedProfileFolder home(nullptr);
    ASSERT_TRUE(GetSpecialFolder(kCsidlProfile, &fromDatabase));
  }
  ASSERT_FALSE(fromDatabase.empty());
  EXPECT_EQ(fromDatabase.front(), '/');
  // A relative HOME is not used.
  ScopedProfileFolder home("relative/home");
  std::string out;
  ASSERT_TRUE(GetSpecialFolder(kCsidlProfile, &out));
  EXPECT_EQ(out, fromDatabase);
}

TEST(SpecialFolderTest, ProgramFilesAndUnknownNumbers) {
  // /opt on Linux, the system's folder on Windows.
  const std::string kProgramFiles =
      testing::ProgramFilesFolder(kCsidlProgramFiles);
  ASSERT_FALSE(kProgramFiles.empty());
  std::string out;
  ASSERT_TRUE(GetSpecialFolder(kCsidlProgramFiles, &out));
  EXPECT_EQ(out, kProgramFiles);
  // On Windows the 32-bit programs have a folder of their own.
  const std::string kProgramFilesX86 =
      kWindowsBuild ? kProgramFiles + " (x86)" : kProgramFiles;
  ASSERT_TRUE(GetSpecialFolder(kCsidlProgramFilesX86, &out));
  EXPECT_EQ(out, kProgramFilesX86);
  EXPECT_EQ(BuildSpecialFolderPath(kCsidlProgramFilesX86, "Belvane/"),
            kProgramFilesX86 + NativePath("/Belvane/"));
  out = "stale";
  EXPECT_FALSE(GetSpecialFolder(5, &out));
  EXPECT_EQ(out, "stale");
  // An unknown folder gives no path, not one under the root folder.
  EXPECT_EQ(BuildSpecialFolderPath(5, "AppData/"), "");
}

}  // namespace
}  // namespace wendrel
