// Profile files: the edits, the queries, and the one-step replacement of the
// file on disk, with real files in a temporary folder.
#include "platform/profile_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace wendrel::platform {
namespace {

namespace fs = std::filesystem;

class ProfileFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/wendrel-profile-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    path_ = folder_ + "/test.ini";
  }
  void TearDown() override {
    SetReplaceHook(nullptr);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // Every name in the folder other than the file under test.
  std::vector<std::string> OtherFiles() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      if (entry.path() != path_) {
        names.push_back(entry.path().filename());
      }
    }
    return names;
  }
  mode_t ModeOf(const std::string& path) {
    struct stat info;
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }

  std::string folder_;
  std::string path_;
};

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
    fs::remove(path_);
    if (c.before != nullptr) {
      WriteBytes(path_, c.before);
    }
    ProfileFile file;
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
  ASSERT_EQ(names.size(), static_cast<size_t>(kSections + 1));
  EXPECT_EQ(names[kSections - 1], "Section_2999");
  EXPECT_EQ(file.SectionLines("Section_2999"),
            (std::vector<std::string>{"k=2999"}));
  EXPECT_EQ(file.SectionLines("Long"),
            (std::vector<std::string>{"k=" + longValue}));
}

TEST_F(ProfileFileTest, LoadOfMissingAndUnreadablePaths) {
  ProfileFile file;
  EXPECT_TRUE(file.Load(folder_ + "/missing.ini"));
  EXPECT_TRUE(file.IsEmpty());
  EXPECT_TRUE(file.Load(folder_ + "/no/such/folder/x.ini"));
  // A folder, and a path through a file, are there but cannot be read.
  EXPECT_FALSE(file.Load(folder_));
  WriteBytes(path_, "[A]\nx=1\n");
  EXPECT_FALSE(file.Load(path_ + "/below"));
  EXPECT_TRUE(file.IsEmpty());
}

TEST_F(ProfileFileTest, NewFileGetsMode0600AndAnExistingOneKeepsItsModeUnlessOwnerOnly) {
  mode_t saved = umask(0);
  ProfileFile file;
  file.WriteKey("A", "Passwd", "secret");
  bool savedNew = file.Save(path_);
  umask(saved);
  ASSERT_TRUE(savedNew);
  EXPECT_EQ(ModeOf(path_), 0600u);

  ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
  file.WriteKey("A", "Passwd", "other");
  ASSERT_TRUE(file.Save(path_));
  EXPECT_EQ(ModeOf(path_), 0640u);
  EXPECT_EQ(ReadBytes(path_), "[A]\nPasswd=other\n");
  EXPECT_TRUE(OtherFiles().empty());

  // A file that holds a password goes back to 0600 whatever it had.
  ASSERT_EQ(chmod(path_.c_str(), 0666), 0);
  ASSERT_TRUE(file.Save(path_, ProfileFile::SaveMode::kOwnerOnly));
  EXPECT_EQ(ModeOf(path_), 0600u);
  EXPECT_TRUE(OtherFiles().empty());
}

// Another local user plants the file's name in a shared folder (sticky and
// world-writable, like /tmp) as a link to a file anyone may read and write,
// or to a name where a file would land somewhere else.
TEST_F(ProfileFileTest, SaveReplacesALinkPlantedInASharedFolder) {
  const std::string shared = folder_ + "/shared";
  ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const std::string planted = shared + "/tsa.ini";
  const std::string theirs = folder_ + "/theirs.txt";
  struct Case {
    const char* name;
    ProfileFile::SaveMode mode;
    bool targetExists;
  };
  const Case kCases[] = {
      {"owner-only file, link to a 0666 file", ProfileFile::SaveMode::kOwnerOnly,
       true},
      {"mode-keeping file, link to a 0666 file",
       ProfileFile::SaveMode::kKeepMode, true},
      {"link to a missing file", ProfileFile::SaveMode::kOwnerOnly, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove(planted);
    fs::remove(theirs);
    if (c.targetExists) {
      WriteBytes(theirs, "their notes\n");
      ASSERT_EQ(chmod(theirs.c_str(), 0666), 0);
    }
    ASSERT_EQ(symlink(theirs.c_str(), planted.c_str()), 0);
    if (geteuid() == 0) {
      // As it would be: the link belongs to the other user.
      ASSERT_EQ(lchown(planted.c_str(), 65534, 65534), 0);
    }
    ProfileFile file;
    file.WriteKey("Server_1", "Passwd", "secret");
    ASSERT_TRUE(file.Save(planted, c.mode));

    struct stat info;
    ASSERT_EQ(lstat(planted.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << "the link was kept";
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_uid, geteuid());
    EXPECT_EQ(ReadBytes(planted), "[Server_1]\nPasswd=secret\n");
    if (c.targetExists) {
      EXPECT_EQ(ReadBytes(theirs), "their notes\n");
      EXPECT_EQ(ModeOf(theirs), 0666u);
    } else {
      EXPECT_FALSE(fs::exists(theirs));
    }
  }
}

TEST_F(ProfileFileTest, SaveOverAFolderFails) {
  fs::create_directory(path_);
  ProfileFile file;
  file.WriteKey("A", "x", "1");
  EXPECT_FALSE(file.Save(path_));
  EXPECT_TRUE(fs::is_directory(path_));
  EXPECT_TRUE(OtherFiles().empty());
}

TEST_F(ProfileFileTest, FailureBeforeTheRenameLeavesTheOldFile) {
  WriteBytes(path_, "[A]\nold=1\n");
  SetReplaceHook([](const std::string&) { return false; });
  ProfileFile file;
  ASSERT_TRUE(file.Load(path_));
  file.WriteKey("A", "new", "2");
  EXPECT_FALSE(file.Save(path_));
  EXPECT_EQ(ReadBytes(path_), "[A]\nold=1\n");
  // The temporary file is gone too.
  EXPECT_TRUE(OtherFiles().empty());
}

TEST_F(ProfileFileTest, CrashBeforeTheRenameLeavesTheOldFile) {
  WriteBytes(path_, "[A]\nold=1\n");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child dies between the complete temporary file and the rename.
    SetReplaceHook([](const std::string&) -> bool { _exit(42); });
    ProfileFile file;
    file.Load(path_);
    file.WriteKey("A", "new", "2");
    file.Save(path_);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 42) << "the save did not reach the rename";
  EXPECT_EQ(ReadBytes(path_), "[A]\nold=1\n");
  // What the crash left behind is the whole new content, never a part of
  // it in the real file.
  std::vector<std::string> left = OtherFiles();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(ReadBytes(folder_ + "/" + left[0]), "[A]\nold=1\nnew=2\n");
}

}  // namespace
}  // namespace wendrel::platform
