// Profile files: the edits, the queries, and the one-step replacement of the
// file on disk, with real files in a temporary folder.
#include "platform/profile_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/test_platform.h"

namespace wendrel::platform {
namespace {

namespace fs = std::filesystem;
using testing::kWindowsBuild;
using testing::NativePath;
using testing::ReadBytes;
using testing::Utf8Of;
using testing::Utf8Path;
using testing::WriteBytes;

// Each test works on path_ inside a new folder of its own, so whatever OtherFiles lists was left
// there by a save. Most tests put starting bytes on disk, load them into a ProfileFile, edit,
// save, and compare the raw bytes rather than trust the class's own view of them. The replace hook
// is shared by the whole process, so TearDown clears it, which happens even after a failed
// assertion; otherwise one test's hook would act on the saves of the next.
class ProfileFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing::MakeTemporaryFolder("wendrel-profile");
    ASSERT_FALSE(folder_.empty());
    folder_.pop_back();  // the separator
    path_ = folder_ + NativePath("/test.ini");
  }
  void TearDown() override {
    SetReplaceHook(nullptr);
    std::error_code ignored;
    fs::remove_all(Utf8Path(folder_), ignored);
  }

  // Every name in the folder other than the file under test.
  std::vector<std::string> OtherFiles() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Utf8Path(folder_))) {
      // Entries come back as the folder joined with the name, so they equal path_ only because it
      // is built from the same folder_ with the native separator.
      if (entry.path() != Utf8Path(path_)) {
        names.push_back(Utf8Of(entry.path().filename()));
      }
    }
    return names;
  }
  fs::perms ModeOf(const std::string& path) {
    return fs::status(Utf8Path(path)).permissions();
  }

  std::string folder_;
  std::string path_;
};

// A removal names only a section and leaves key and value null; a write needs all three.
struct Edit {
  enum Kind { kRemove, kWrite } kind;
  const char* section;
  const char* key = nullptr;
  const char* value = nullptr;
};

TEST_F(ProfileFileTest, EditsGiveTheseBytes) {
  struct Case {
    const char* name;
    const char* before;  // nullptr: no file
    std::vector<Edit> edits;
    const char* after;
  };
  // Sections and keys are matched without regard to case, but spelling already in the file stays.
  // In the new-key case, "a" finds [A], and c=3 goes in before the blank line, which therefore
  // still separates the section from [B]. In the line-feed case, the value "2\n" is followed by
  // the line's own end, giving "b=2\n\n".
  const Case kCases[] = {
      {"a new file", nullptr, {{Edit::kWrite, "A", "k", "v"}}, "[A]\nk=v\n"},
      {"section and key matched in any case, the file's key spelling kept",
       "[Sec]\nKey=1\n",
       {{Edit::kWrite, "SEC", "kEY", "2"}},
       "[Sec]\nKey=2\n"},
      {"a new key goes after the last non-empty line of the section",
       "[A]\na=1\n\n[B]\nb=1\n",
       {{Edit::kWrite, "a", "c", "3"}},
       "[A]\na=1\nc=3\n\n[B]\nb=1\n"},
      {"a new section goes at the end",
       "[A]\na=1\n",
       {{Edit::kWrite, "B", "b", "2"}},
       "[A]\na=1\n[B]\nb=2\n"},
      {"removal takes every section of the name, in any case",
       "[a]\nx=1\n[B]\ny=2\n[A]\nz=3\n",
       {{Edit::kRemove, "A"}},
       "[B]\ny=2\n"},
      {"removal of a missing section changes nothing",
       "[B]\ny=2\n",
       {{Edit::kRemove, "A"}},
       "[B]\ny=2\n"},
      {"lines before the first header are kept",
       "; note\n[A]\nx=1\n",
       {{Edit::kRemove, "A"}},
       "; note\n"},
      {"a value's line feed shows as an empty line",
       nullptr,
       {{Edit::kWrite, "A", "a", "1"}, {Edit::kWrite, "A", "b", "2\n"}},
       "[A]\na=1\nb=2\n\n"},
      {"CRLF line ends are read as LF",
       "[A]\r\nx=1\r\n",
       {{Edit::kWrite, "A", "y", "2"}},
       "[A]\nx=1\ny=2\n"},
      {"a last line without a line end",
       "[A]\nx=1",
       {{Edit::kWrite, "A", "x", "9"}},
       "[A]\nx=9\n"},
      {"only the first line with the key changes",
       "[A]\nx=1\nx=2\n",
       {{Edit::kWrite, "A", "X", "3"}},
       "[A]\nx=3\nx=2\n"},
      {"nothing is trimmed: a key with a blank is another key",
       "[A]\nx =1\n",
       {{Edit::kWrite, "A", "x", "2"}},
       "[A]\nx =1\nx=2\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The previous case's output must go, or a case with no starting file would load and extend
    // it.
    fs::remove(Utf8Path(path_));
    if (c.before != nullptr) {
      WriteBytes(path_, c.before);
    }
    ProfileFile file;
    // Loading a missing file succeeds and gives an empty profile, so the cases without a file take
    // the same path as the others.
    ASSERT_TRUE(file.Load(path_));
    for (const Edit& edit : c.edits) {
      if (edit.kind == Edit::kRemove) {
        file.RemoveSection(edit.section);
      } else {
        file.WriteKey(edit.section, edit.key, edit.value);
      }
    }
    ASSERT_TRUE(file.Save(path_));
    EXPECT_EQ(ReadBytes(path_), c.after);
  }
}

TEST_F(ProfileFileTest, QueriesReportNamesAndLinesExactly) {
  WriteBytes(path_,
             "stray=1\n[B]\nb=1\n\n[a]\nx\n[A]\ny=2\n[B]\nb=3\n[]\ne=\n");
  ProfileFile file;
  ASSERT_TRUE(file.Load(path_));
  // Names come in order of first appearance, and an exact repeat is listed once: B has two headers
  // but one entry. The queries respect case, unlike the edits, so "a" and "A" are separate and "b"
  // below finds nothing. The header "[]" is a section with an empty name, and a line without "="
  // is returned as it stands.
  EXPECT_EQ(file.SectionNames(), (std::vector<std::string>{"B", "a", "A", ""}));
  // Both sections named B, without the empty line; the stray line before
  // the first header belongs to none.
  EXPECT_EQ(file.SectionLines("B"), (std::vector<std::string>{"b=1", "b=3"}));
  EXPECT_EQ(file.SectionLines("a"), (std::vector<std::string>{"x"}));
  EXPECT_EQ(file.SectionLines("A"), (std::vector<std::string>{"y=2"}));
  EXPECT_EQ(file.SectionLines(""), (std::vector<std::string>{"e="}));
  EXPECT_TRUE(file.SectionLines("b").empty());
}

TEST_F(ProfileFileTest, ReadsTheWholeFileWithoutCut) {
  // Far beyond a 1024-unit buffer: many sections, and one very long line.
  std::string content;
  const int kSections = 3000;
  for (int i = 0; i < kSections; ++i) {
    content +=
        "[Section_" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
  }
  std::string longValue(100000, 'v');
  content += "[Long]\nk=" + longValue + "\n";
  WriteBytes(path_, content);
  ProfileFile file;
  ASSERT_TRUE(file.Load(path_));
  std::vector<std::string> names = file.SectionNames();
  // 3000 numbered sections plus [Long] make 3001 names. This is an ASSERT because a shorter list
  // would make the index below run past its end.
  ASSERT_EQ(names.size(), static_cast<size_t>(kSections + 1));
  EXPECT_EQ(names[kSections - 1], "Section_2999");
  EXPECT_EQ(file.SectionLines("Section_2999"),
            (std::vector<std::string>{"k=2999"}));
  EXPECT_EQ(file.SectionLines("Long"),
            (std::vector<std::string>{"k=" + longValue}));
}

TEST_F(ProfileFileTest, LoadOfMissingAndUnreadablePaths) {
  ProfileFile file;
  EXPECT_TRUE(file.Load(folder_ + NativePath("/missing.ini")));
  EXPECT_TRUE(file.IsEmpty());
  // A missing parent folder counts as a missing file, not as a failure.
  EXPECT_TRUE(file.Load(folder_ + NativePath("/no/such/folder/x.ini")));
  // A folder is there but cannot be read.
  EXPECT_FALSE(file.Load(folder_));
  // A path through a file: Linux says it is no folder (ENOTDIR), Windows
  // that the path is not found, which reads as a missing file. Either way
  // nothing is loaded, and a save there fails.
  WriteBytes(path_, "[A]\nx=1\n");
  EXPECT_EQ(file.Load(path_ + NativePath("/below")), kWindowsBuild);
  EXPECT_TRUE(file.IsEmpty());
  file.WriteKey("A", "x", "2");
  EXPECT_FALSE(file.Save(path_ + NativePath("/below")));
  // The failed save must leave the file that stood in the folder's place untouched.
  EXPECT_EQ(ReadBytes(path_), "[A]\nx=1\n");
}

TEST_F(ProfileFileTest, NewFileGetsMode0600AndAnExistingOneKeepsItsModeUnlessOwnerOnly) {
  if (kWindowsBuild) {
    GTEST_SKIP() << "Windows files have no mode: a new file takes the "
                    "permissions its folder hands down";
  }
  // With the mask at 0, the mode found afterwards is the one the save asked for. Under a mask of
  // 077, even a request for 0666 would end up as 0600 and the check would prove nothing.
  unsigned saved = testing::SetFileCreationMask(0);
  ProfileFile file;
  file.WriteKey("A", "Passwd", "secret");
  bool savedNew = file.Save(path_);
  // The mask belongs to the whole process, so it is put back before the assertion, which would
  // leave the test on failure.
  testing::SetFileCreationMask(saved);
  ASSERT_TRUE(savedNew);
  EXPECT_EQ(ModeOf(path_), fs::perms::owner_read | fs::perms::owner_write);

  const fs::perms k0640 =
      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(Utf8Path(path_), k0640);
  // The same object is saved again without a new Load: it keeps its content after a save, and this
  // write replaces the value.
  file.WriteKey("A", "Passwd", "other");
  ASSERT_TRUE(file.Save(path_));
  EXPECT_EQ(ModeOf(path_), k0640);
  EXPECT_EQ(ReadBytes(path_), "[A]\nPasswd=other\n");
  EXPECT_TRUE(OtherFiles().empty());

  // A file that holds a password goes back to 0600 whatever it had.
  fs::permissions(Utf8Path(path_), fs::perms::owner_read |
                                       fs::perms::owner_write |
                                       fs::perms::group_read |
                                       fs::perms::group_write |
                                       fs::perms::others_read |
                                       fs::perms::others_write);
  // Nothing was edited since the last save, yet the save must still narrow the mode from 0666 to
  // 0600.
  ASSERT_TRUE(file.Save(path_, ProfileFile::SaveMode::kOwnerOnly));
  EXPECT_EQ(ModeOf(path_), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(OtherFiles().empty());
}

// A folder occupies the file's name. The save must report failure, keep the folder and remove any
// temporary file it made.
TEST_F(ProfileFileTest, SaveOverAFolderFails) {
  fs::create_directory(Utf8Path(path_));
  ProfileFile file;
  file.WriteKey("A", "x", "1");
  EXPECT_FALSE(file.Save(path_));
  EXPECT_TRUE(fs::is_directory(Utf8Path(path_)));
  EXPECT_TRUE(OtherFiles().empty());
}

TEST_F(ProfileFileTest, FailureBeforeTheRenameLeavesTheOldFile) {
  WriteBytes(path_, "[A]\nold=1\n");
  // Returning false makes the save fail just before the rename. The process lives on, so unlike
  // after a crash, the save can still remove its temporary file.
  SetReplaceHook([](const std::string&) { return false; });
  ProfileFile file;
  ASSERT_TRUE(file.Load(path_));
  file.WriteKey("A", "new", "2");
  EXPECT_FALSE(file.Save(path_));
  EXPECT_EQ(ReadBytes(path_), "[A]\nold=1\n");
  // The temporary file is gone too.
  EXPECT_TRUE(OtherFiles().empty());
}

// The child dies between the complete temporary file and the rename.
int SaveThatDiesBeforeTheRename(const std::string& path) {
  // _Exit runs no destructors or exit handlers, so nothing tidies up the temporary file, much as
  // in a real crash. The status 42 tells the parent that the hook was reached; a save that never
  // called it would end in the return of 0 below.
  SetReplaceHook([](const std::string&) -> bool { std::_Exit(42); });
  ProfileFile file;
  file.Load(path);
  file.WriteKey("A", "new", "2");
  file.Save(path);
  return 0;
}

// Registration happens during static initialisation, so the body is known by name before a test
// asks for it. The variable serves only that side effect, and the name must match the one given to
// RunChild.
[[maybe_unused]] const bool kSaveThatDies = testing::RegisterChildBody(
    "profile-save-dies-before-rename", &SaveThatDiesBeforeTheRename);

TEST_F(ProfileFileTest, CrashBeforeTheRenameLeavesTheOldFile) {
  WriteBytes(path_, "[A]\nold=1\n");
  ASSERT_EQ(testing::RunChild("profile-save-dies-before-rename", path_), 42)
      << "the save did not reach the rename";
  EXPECT_EQ(ReadBytes(path_), "[A]\nold=1\n");
  // What the crash left behind is the whole new content, never a part of
  // it in the real file.
  std::vector<std::string> left = OtherFiles();
  // Exactly one file may be left over, and the check also guards the left[0] below. Its content is
  // the loaded old=1 followed by the added new=2, which shows that it was complete before the
  // process died.
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(ReadBytes(folder_ + NativePath("/") + left[0]),
            "[A]\nold=1\nnew=2\n");
}

}  // namespace
}  // namespace wendrel::platform
