// The sectioned configuration file: writing, reading back, the texts it
// refuses, deleting, with real files in a temporary folder.
#include "config/config_ini.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/profile_file.h"
#include "support/files.h"
#include "support/test_platform.h"

namespace wendrel {
namespace {

namespace fs = std::filesystem;
using testing::kWindowsBuild;
using testing::Utf8Path;

// Runs ConfigIni against real files and checks both the values it reads and the exact bytes on
// disk. Each test starts in a fresh folder without a file; SetUp keeps the path that SetPath
// returns, and the byte helpers use that path without going through ConfigIni, so reading and
// writing can be checked apart. Write merges sections into the file, Replace leaves only the new
// ones, and both give 0 or -1. The last tests install a replace hook, set outside any ConfigIni
// object, to end or fail a save just before the rename.
class ConfigIniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing::MakeTemporaryFolder("wendrel-ini");
    // Must come before pop_back, which is undefined on an empty string. A fatal failure here also
    // keeps the test body from running.
    ASSERT_FALSE(folder_.empty());
    folder_.pop_back();  // the separator
    path_ = ini_.SetPath(folder_, "test", "");
    ASSERT_EQ(path_, folder_ + testing::NativePath("/test.ini"));
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a failed cleanup cannot fail the test.
    // The removal is recursive, since some tests put a folder at path_.
    std::error_code ignored;
    fs::remove_all(Utf8Path(folder_), ignored);
  }

  void WriteBytes(const std::string& bytes) {
    testing::WriteBytes(path_, bytes);
  }
  std::string ReadBytes() { return testing::ReadBytes(path_); }

  ConfigIni ini_;
  std::string folder_;
  std::string path_;
};

TEST_F(ConfigIniTest, WriteThenReadGivesWhatWasWritten) {
  struct Case {
    const char* name;
    IniSections sections;
  };
  const Case kCases[] = {
      {"ascii", {{"A", {{"a", "1"}, {"b", "2"}}}}},
      {"two sections", {{"A", {{"a", "1"}}}, {"B", {{"b", "2"}}}}},
      {"hangul names and values",
       {{"\xec\x84\x9c\xeb\xb2\x84",  // 서버
         {{"\xec\x9d\xb4\xeb\xa6\x84",
           "\xed\x99\x8d\xea\xb8\xb8\xeb\x8f\x99"}}}}},
      {"empty key and empty value", {{"A", {{"", "x"}, {"k", ""}}}}},
      {"a value holding = signs", {{"A", {{"k", "b=c=d"}}}}},
      {"blanks are kept", {{"A", {{"k", " v "}, {"p", "\tpw"}}}}},
      {"a value that looks like a header", {{"A", {{"k", "[B]"}}}}},
      {"a section name holding ]", {{"a]b", {{"k", "v"}}}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Replace, not Write: sections left by an earlier case, such as B from "two sections", would
    // stay in the file and break the comparison.
    ASSERT_EQ(ini_.Replace(c.sections), 0);
    EXPECT_EQ(ini_.Read(), c.sections);
  }
}

TEST_F(ConfigIniTest, EveryPairEqualToTheLastGetsALineFeed) {
  struct Case {
    const char* name;
    IniEntries entries;
    const char* file;
  };
  // A key that is already there has its line replaced, not doubled. In the last case a=1 differs
  // from the last pair and goes in without the extra line feed; a=2 then takes over that line and
  // brings its own, leaving one line and one blank line.
  const Case kCases[] = {
      {"only the last", {{"a", "1"}, {"b", "2"}}, "[S]\na=1\nb=2\n\n"},
      {"a repeated last pair", {{"a", "1"}, {"a", "1"}}, "[S]\na=1\n\n"},
      // The first pair equals the last: its line carries the line feed,
      // b's line does not, and the third write only replaces the first.
      {"the first equal to the last",
       {{"a", "1"}, {"b", "2"}, {"a", "1"}},
       "[S]\na=1\n\nb=2\n"},
      {"same key, other value", {{"a", "1"}, {"a", "2"}}, "[S]\na=2\n\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ini_.Replace({{"S", c.entries}}), 0);
    // Compares bytes because Read would not show the blank line: it skips lines without "=".
    EXPECT_EQ(ReadBytes(), c.file);
  }
}

TEST_F(ConfigIniTest, ReadOfHandWrittenFiles) {
  struct Case {
    const char* name;
    const char* file;
    IniSections expected;
  };
  // Only lines with "=" below a readable header count, and a section without such a line is left
  // out of the result. A header that is not UTF-8 still ends the section before it and takes its
  // own lines with it: k=1 below it appears nowhere.
  const Case kCases[] = {
      {"the first = splits", "[A]\na=b=c\n", {{"A", {{"a", "b=c"}}}}},
      {"a line starting with =", "[A]\n=x\n", {{"A", {{"", "x"}}}}},
      {"a section of lines without =",
       "[A]\nnothing\n[B]\nb=1\n",
       {{"B", {{"b", "1"}}}}},
      {"no line holds =", "[A]\nx\n[B]\ny\n", {}},
      {"no header at all", "a=1\n", {}},
      {"an empty file", "", {}},
      {"lines before the first header",
       "a=1\n[A]\nb=2\n",
       {{"A", {{"b", "2"}}}}},
      {"names are case-sensitive",
       "[a]\nk=1\n[A]\nk=2\n",
       {{"a", {{"k", "1"}}}, {"A", {{"k", "2"}}}}},
      {"a repeated section reads as one",
       "[A]\nk=1\n[B]\nx=0\n[A]\nk=2\n",
       {{"A", {{"k", "1"}, {"k", "2"}}}, {"B", {{"x", "0"}}}}},
      {"CRLF line ends", "[A]\r\nk=v\r\n", {{"A", {{"k", "v"}}}}},
      // A hand edit in another encoding: the line that is not UTF-8 is
      // skipped, the others stay.
      {"a line that is not UTF-8",
       "[A]\nk=\xb0\xa1\nj=ok\n",
       {{"A", {{"j", "ok"}}}}},
      {"a header that is not UTF-8",
       "[\xb0\xa1]\nk=1\n[B]\nj=2\n",
       {{"B", {{"j", "2"}}}}},
      {"a surrogate encoded in UTF-8",
       "[A]\nk=\xed\xa0\x80\nj=ok\n",
       {{"A", {{"j", "ok"}}}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteBytes(c.file);
    EXPECT_EQ(ini_.Read(), c.expected);
  }
}

TEST_F(ConfigIniTest, ReadWithoutPathOrFile) {
  ConfigIni noPath;
  EXPECT_TRUE(noPath.Read().empty());
  EXPECT_TRUE(ini_.Read().empty());  // the file does not exist yet
}

TEST_F(ConfigIniTest, WriteKeepsTheOtherSectionsOfTheFile) {
  WriteBytes("[Keep]\nk=1\n[cert]\nold=1\n");
  // Write matches section names without regard to case, although Read keeps [a] and [A] apart. The
  // old section goes with all its lines, and the new one is added at the end under the new
  // spelling.
  ASSERT_EQ(ini_.Write({{"CERT", {{"new", "2"}}}}), 0);
  // The section of the same name in another case is replaced.
  EXPECT_EQ(ReadBytes(), "[Keep]\nk=1\n[CERT]\nnew=2\n\n");
}

TEST_F(ConfigIniTest, ReplaceLeavesOnlyTheNewSections) {
  WriteBytes("[Keep]\nk=1\n");
  ASSERT_EQ(ini_.Replace({{"A", {{"a", "1"}}}}), 0);
  EXPECT_EQ(ReadBytes(), "[A]\na=1\n\n");
}

TEST_F(ConfigIniTest, EmptySectionsOnlyRemove) {
  WriteBytes("[A]\na=1\n[B]\nb=1\n");
  // A section without entries removes the one in the file and writes no header of its own. An
  // empty list of sections is something else: it is refused with -1.
  ASSERT_EQ(ini_.Write({{"A", {}}}), 0);
  EXPECT_EQ(ReadBytes(), "[B]\nb=1\n");
  // Nothing left: no file either, as after removing the file and writing
  // nothing.
  ASSERT_EQ(ini_.Write({{"b", {}}}), 0);
  EXPECT_FALSE(fs::exists(Utf8Path(path_)));
  // With no file there and nothing to write, Replace still succeeds and creates nothing.
  ASSERT_EQ(ini_.Replace({{"A", {}}}), 0);
  EXPECT_FALSE(fs::exists(Utf8Path(path_)));
}

TEST_F(ConfigIniTest, RefusedWritesLeaveTheFileAsItWas) {
  struct Case {
    const char* name;
    IniSections sections;
  };
  // Such texts would not come back as they were given. Key "k=x" with value "v" would make the
  // line k=x=v, which splits at the first "=" into k and x=v; a line feed in a value would start a
  // new line, here one that looks like a header.
  const Case kCases[] = {
      {"no sections", {}},
      {"a line feed in a value", {{"A", {{"k", "v\n[B]"}}}}},
      {"a carriage return in a value", {{"A", {{"k", "v\r"}}}}},
      {"a line feed in a key", {{"A", {{"k\nx", "v"}}}}},
      {"a line feed in a section name", {{"A\n", {{"k", "v"}}}}},
      {"an = in a key", {{"A", {{"k=x", "v"}}}}},
      {"a key that starts with [", {{"A", {{"[B]", "v"}}}}},
      {"a value that is not UTF-8", {{"A", {{"k", "\xb0\xa1"}}}}},
      {"a section name that is not UTF-8", {{"\xff", {{"k", "v"}}}}},
      // One bad text refuses the whole write: no section is written.
      {"a good section beside a bad one",
       {{"Good", {{"k", "v"}}}, {"Bad", {{"k", "a\nb"}}}}},
  };
  const std::string kBefore = "[Old]\nk=1\n";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Written again for each case, so a case that did change the file cannot affect the next one.
    WriteBytes(kBefore);
    EXPECT_EQ(ini_.Write(c.sections), -1);
    EXPECT_EQ(ini_.Replace(c.sections), -1);
    EXPECT_EQ(ReadBytes(), kBefore);
  }
}

TEST_F(ConfigIniTest, WriteFailsWithoutPathOrOnAnUnreadableFile) {
  ConfigIni noPath;
  EXPECT_EQ(noPath.Write({{"A", {{"k", "v"}}}}), -1);
  // The path names a folder: the old content cannot be read.
  fs::create_directory(Utf8Path(path_));
  EXPECT_EQ(ini_.Write({{"A", {{"k", "v"}}}}), -1);
  // Replace needs nothing from the old content, yet it fails here too and leaves the folder in
  // place.
  EXPECT_EQ(ini_.Replace({{"A", {{"k", "v"}}}}), -1);
  EXPECT_TRUE(fs::is_directory(Utf8Path(path_)));
}

TEST_F(ConfigIniTest, RemoveFile) {
  ConfigIni noPath;
  EXPECT_FALSE(noPath.RemoveFile());
  EXPECT_FALSE(ini_.RemoveFile());  // nothing there yet
  WriteBytes("[A]\nk=1\n");
  EXPECT_TRUE(ini_.RemoveFile());
  EXPECT_FALSE(fs::exists(Utf8Path(path_)));
  // An empty folder is something std::filesystem::remove would delete, so this shows that
  // RemoveFile takes away files only.
  fs::create_directory(Utf8Path(path_));
  EXPECT_FALSE(ini_.RemoveFile());
  EXPECT_TRUE(fs::is_directory(Utf8Path(path_)));
}

TEST_F(ConfigIniTest, SavedFilesAreReadableByTheOwnerOnly) {
  if (kWindowsBuild) {
    GTEST_SKIP() << "Windows files have no mode: a new file takes the "
                    "permissions its folder hands down";
  }
  // With a mask of 0 the system takes no permission bits away, so the mode checked below is the
  // one the save asked for. The mask belongs to the whole process and is put back before the
  // ASSERT, which would leave the function on failure.
  unsigned saved = testing::SetFileCreationMask(0);
  int32_t written = ini_.Replace({{"Server_1", {{"Passwd", "secret"}}}});
  testing::SetFileCreationMask(saved);
  ASSERT_EQ(written, 0);
  EXPECT_EQ(fs::status(Utf8Path(path_)).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
}

// The child process dies between the complete temporary file and the
// rename.
int ReplaceThatDiesBeforeTheRename(const std::string& folder) {
  // _Exit ends the process at once, without destructors or exit handlers, much as a crash would.
  // The status 42 tells the parent that the hook was reached.
  platform::SetReplaceHook([](const std::string&) -> bool { std::_Exit(42); });
  ConfigIni ini;
  ini.SetPath(folder, "test", "");
  ini.Replace({{"New", {{"k", "2"}}}});
  // Reached only if Replace returns, so the parent sees 0 instead of 42 and reports that the
  // rename was never reached.
  return 0;
}

// Registers the body under the name that RunChild is given below. Only the call matters; the
// constant is never read.
[[maybe_unused]] const bool kReplaceThatDies = testing::RegisterChildBody(
    "ini-replace-dies-before-rename", &ReplaceThatDiesBeforeTheRename);

TEST_F(ConfigIniTest, ReplaceInterruptedBeforeTheRenameKeepsTheOldFile) {
  const std::string kBefore = "[Old]\nk=1\n";
  WriteBytes(kBefore);
  // The child builds the same path as the fixture, from folder_, "test" and an empty suffix, so it
  // saves over the file written above.
  ASSERT_EQ(testing::RunChild("ini-replace-dies-before-rename", folder_), 42)
      << "the save did not reach the rename";
  EXPECT_EQ(ReadBytes(), kBefore);
  EXPECT_EQ(ini_.Read(), (IniSections{{"Old", {{"k", "1"}}}}));
}

TEST_F(ConfigIniTest, FailedReplaceKeepsTheOldFile) {
  const std::string kBefore = "[Old]\nk=1\n";
  WriteBytes(kBefore);
  // Returning false makes the replacement fail while the process lives on, unlike the hook that
  // exits. It has to be cleared again, or later saves in this process would fail as well.
  platform::SetReplaceHook([](const std::string&) { return false; });
  int32_t result = ini_.Replace({{"New", {{"k", "2"}}}});
  platform::SetReplaceHook(nullptr);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(ReadBytes(), kBefore);
}

}  // namespace
}  // namespace wendrel
