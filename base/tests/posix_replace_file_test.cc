// The POSIX side of a replacement: permission bits, what may stand at the
// path (FIFOs, links), and the failures a user meets: a folder the process
// may not write, a file-size limit standing for a full disk.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "base/replace_file.h"
#include "file_test_support.h"

namespace wendrel::base {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::WriteBytes;
using Existing = ReplaceOptions::Existing;
using Kind = FileError::Kind;
using Mode = ReplaceOptions::Mode;
using NameList = std::vector<std::string>;

class PosixReplaceFileTest : public testing::FileTest {
 protected:
  // lstat looks at the entry itself, so a link is judged as a link and not by what it leads to.
  // The mask drops the file type and keeps the set-id, sticky and permission bits: 0100640 gives
  // 0640. When lstat fails, the failure is recorded and the zeroed info gives 0.
  unsigned BitsOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }
};

// Sets the umask for the test's length.
class Umask {
 public:
  // umask() installs the new mask and returns the former one in the same call, which the
  // destructor puts back. The mask belongs to the whole process, so without that it would leak
  // into later cases and tests.
  explicit Umask(mode_t mask) : saved_(umask(mask)) {}
  ~Umask() { umask(saved_); }

 private:
  mode_t saved_;
};

TEST_F(PosixReplaceFileTest, PermissionBitsFollowTheModeChoice) {
  struct Case {
    const char* name;
    Mode mode;
    unsigned bits;
    // When true, the bits of the file replaced win over `bits`, which then counts only if no file
    // was there.
    bool keep;
    int existingBits;  // -1: no file there
    mode_t umask;
    unsigned expected;
  };
  // Less the umask, 0644 under 027 loses what the mask names: 0644 & ~027 is 0640. Exactly, 0644
  // stays 0644 even under 077. A kept 06755 comes out as 0755, without set-uid and set-gid.
  const Case kCases[] = {
      {"exact, new file", Mode::kExactly, 0600, false, -1, 0, 0600},
      {"exact, over the umask", Mode::kExactly, 0644, false, -1, 077, 0644},
      {"exact, over a wider file", Mode::kExactly, 0600, false, 0666, 0, 0600},
      {"less the umask, new file", Mode::kLessUmask, 0644, false, -1, 027,
       0640},
      {"less the umask, over a file", Mode::kLessUmask, 0600, false, 0644, 022,
       0600},
      {"kept from the file replaced", Mode::kExactly, 0600, true, 0640, 077,
       0640},
      {"kept, whatever the umask", Mode::kLessUmask, 0644, true, 0604, 077,
       0604},
      {"kept without set-id bits", Mode::kExactly, 0600, true, 06755, 0, 0755},
      {"nothing to keep", Mode::kLessUmask, 0644, true, -1, 022, 0644},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove(Path("f"));
    if (c.existingBits >= 0) {
      WriteBytes(Path("f"), "old");
      // chmod is not subject to the umask, so the old file has precisely these bits, which
      // creating it with them would not ensure.
      ASSERT_EQ(chmod(Path("f").c_str(), static_cast<mode_t>(c.existingBits)),
                0);
    }
    ReplaceOptions options;
    options.mode = c.mode;
    options.bits = c.bits;
    options.keepExistingBits = c.keep;
    FileError error;
    {
      // The block limits the mask to the replacement, so the checks and the next case's setup run
      // under the former one.
      Umask mask(c.umask);
      error = ReplaceWholeFile(Path("f").native(), "new", options);
    }
    ASSERT_FALSE(error) << static_cast<int>(error.kind) << " " << error.code;
    EXPECT_EQ(BitsOf(Path("f")), c.expected);
    EXPECT_EQ(ReadBytes(Path("f")), "new");
  }
}

TEST_F(PosixReplaceFileTest, WhatMayStandAtThePath) {
  struct Case {
    const char* name;
    // A plain function pointer, which the lambdas below convert to because they capture nothing;
    // the folder is therefore passed in.
    void (*make)(const fs::path& at, const fs::path& folder);
    Existing rule;
    Kind kind;  // kNone: replaced by a regular file
  };
  auto fifo = [](const fs::path& at, const fs::path&) {
    ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
  };
  auto linkToFile = [](const fs::path& at, const fs::path& folder) {
    WriteBytes(folder / "theirs", "theirs");
    fs::create_symlink(folder / "theirs", at);
  };
  auto linkToFolder = [](const fs::path& at, const fs::path& folder) {
    fs::create_directory(folder / "sub");
    fs::create_directory_symlink(folder / "sub", at);
  };
  // The target is not created, and create_symlink does not ask for it.
  auto danglingLink = [](const fs::path& at, const fs::path& folder) {
    fs::create_symlink(folder / "nowhere", at);
  };
  // The two rules part at two places: a FIFO is refused only by kFileOrLink, and a link to a
  // folder only by kAnythingButFolder, which counts it as the folder it leads to.
  const Case kCases[] = {
      {"a FIFO, for files or links only", fifo, Existing::kFileOrLink,
       Kind::kNotRegular},
      {"a FIFO, for anything but a folder", fifo, Existing::kAnythingButFolder,
       Kind::kNone},
      {"a link to a file, for files or links", linkToFile,
       Existing::kFileOrLink, Kind::kNone},
      {"a link to a file, for anything", linkToFile,
       Existing::kAnythingButFolder, Kind::kNone},
      {"a link to a folder, for files or links", linkToFolder,
       Existing::kFileOrLink, Kind::kNone},
      {"a link to a folder, for anything", linkToFolder,
       Existing::kAnythingButFolder, Kind::kFolder},
      {"a dangling link, for files or links", danglingLink,
       Existing::kFileOrLink, Kind::kNone},
      {"a dangling link, for anything", danglingLink,
       Existing::kAnythingButFolder, Kind::kNone},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path at = Path("at");
    // remove_all takes away a link and not its target. Without this sweep the next mkfifo or
    // create_symlink would fail on a name already taken.
    for (const auto& entry : fs::directory_iterator(folder_)) {
      fs::remove_all(entry.path());
    }
    c.make(at, folder_);
    // Taken after the setup, so that "theirs" or "sub" belongs to the expected names.
    const NameList before = Names();
    ReplaceOptions options;
    options.existing = c.rule;
    EXPECT_EQ(ReplaceWholeFile(at.native(), "new", options).kind, c.kind);
    EXPECT_EQ(Names(), before) << "nothing added, nothing left beside";
    if (c.kind == Kind::kNone) {
      // symlink_status does not follow links, so a link still standing there would fail this even
      // if it led to a regular file.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at)));
      EXPECT_EQ(ReadBytes(at), "new");
      EXPECT_EQ(BitsOf(at), 0600u) << "a link passes no bits on";
    } else {
      EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(at)));
    }
    // What a link led to is never written.
    if (fs::exists(Path("theirs"))) {
      EXPECT_EQ(ReadBytes(Path("theirs")), "theirs");
    }
    // An empty "sub" shows that the new file was not put inside the linked folder.
    if (fs::exists(Path("sub"))) {
      EXPECT_TRUE(fs::is_empty(Path("sub")));
    }
  }
}

TEST_F(PosixReplaceFileTest, AFolderThatCannotBeWrittenFailsAndKeepsTheFile) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "root writes into any folder";
  }
  WriteBytes(Path("f"), "old");
  // 0500 leaves reading and searching, so "f" can still be found, but no entry can be added,
  // renamed or removed.
  ASSERT_EQ(chmod(folder_.c_str(), 0500), 0);
  const FileError error =
      ReplaceWholeFile(Path("f").native(), "new", ReplaceOptions());
  // Put back before the checks, so that the folder's entries can be removed again whatever the
  // checks say.
  chmod(folder_.c_str(), 0700);
  EXPECT_EQ(error.kind, Kind::kSystem);
  EXPECT_EQ(error.code, EACCES);
  EXPECT_EQ(ReadBytes(Path("f")), "old");
  EXPECT_EQ(Names(), NameList{"f"});
}

// A write that the system stops half-way, as a full disk does: a child
// under a small file-size limit, which reports the error's kind and code.
TEST_F(PosixReplaceFileTest, AWriteCutShortLeavesTheOldFileAndNothingBeside) {
  WriteBytes(Path("f"), "old");
  // Four times the child's limit of 64 KiB, so the write fails after part of the content has
  // fitted.
  const std::string content(256 * 1024, 'n');
  // The limit and the ignored signal hold for a whole process, and a lowered hard limit cannot be
  // raised again without privilege. A child takes them on and the parent stays as it was.
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // By default the signal would kill the child before it could report anything.
    signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
    struct rlimit limit = {64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    const FileError error =
        ReplaceWholeFile(Path("f").native(), content, ReplaceOptions());
    // A failed expectation in the child would not reach the parent's test result, so the verdict
    // travels as the exit status. _exit also skips the exit handlers and buffers inherited from
    // the parent.
    _exit(error.kind == Kind::kSystem && error.code == EFBIG ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "not a failed write with EFBIG";
  EXPECT_EQ(ReadBytes(Path("f")), "old");
  EXPECT_EQ(Names(), NameList{"f"});
}

TEST_F(PosixReplaceFileTest, AFailedWriteCannotBeCommitted) {
  WriteBytes(Path("f"), "old");
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    // 64 bytes against a limit of 16: at most a quarter of the content can reach the file.
    struct rlimit limit = {16, 16};
    setrlimit(RLIMIT_FSIZE, &limit);
    FileReplacement replacement =
        FileReplacement::Begin(Path("f").native(), ReplaceOptions());
    const bool wrote = replacement.Write(std::string(64, 'n'));
    // Called despite the failed Write, since its refusal is what is tested. _exit runs no
    // destructor, so the final check of the names needs the temporary file to be gone by the time
    // Commit returns.
    const bool committed = replacement.Commit();
    _exit(!wrote && !committed ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadBytes(Path("f")), "old");
  EXPECT_EQ(Names(), NameList{"f"});
}

}  // namespace
}  // namespace wendrel::base
