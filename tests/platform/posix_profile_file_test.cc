// Profile-file saves in a folder shared with other local users, a case of
// POSIX alone: file modes, sticky folders and links owned by another user.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/profile_file.h"
#include "support/files.h"
#include "support/test_platform.h"

namespace wendrel::platform {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::WriteBytes;

// Each test works inside its own new folder, kept as a path without a trailing separator so that
// names are appended as "/name".
class PosixProfileFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing::MakeTemporaryFolder("wendrel-profile");
    // This must come before pop_back, which is undefined on an empty string.
    ASSERT_FALSE(folder_.empty());
    folder_.pop_back();  // the separator
  }
  void TearDown() override {
    // The overload taking an error code does not throw on a file system error, so a failed
    // clean-up does not fail the test.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  mode_t ModeOf(const std::string& path) {
    // stat follows links, so for a link this gives the target's mode; the mask drops the file type
    // and keeps the permission, set-id and sticky bits.
    struct stat info;
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }

  std::string folder_;
};

TEST_F(PosixProfileFileTest, SaveReplacesALinkPlantedInASharedFolder) {
  const std::string shared = folder_ + "/shared";
  ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
  // mkdir's mode is cut by the umask, so chmod sets the exact bits: writable by everyone, and
  // sticky.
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
    // remove deletes the link itself, not its target; symlink would fail if the name were still
    // taken by the previous case.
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
    // lstat does not follow a link, so one left in place fails the S_ISREG check. Even the
    // mode-keeping save must give 0600: the target's 0666 does not pass through the link.
    ASSERT_EQ(lstat(planted.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << "the link was kept";
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_uid, geteuid());
    EXPECT_EQ(ReadBytes(planted), "[Server_1]\nPasswd=secret\n");
    if (c.targetExists) {
      EXPECT_EQ(ReadBytes(theirs), "their notes\n");
      EXPECT_EQ(ModeOf(theirs), 0666u);
    } else {
      // Writing through the dangling link would have created this file.
      EXPECT_FALSE(fs::exists(theirs));
    }
  }
}

// A FIFO put at the path (with no writer) fails the load at once instead of
// holding the caller in open() for ever, and a save does not write into it.
TEST_F(PosixProfileFileTest, AFifoAtThePathIsRefusedWithoutWaiting) {
  const std::string fifo = folder_ + "/tsa.ini";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ProfileFile file;
  EXPECT_FALSE(file.Load(fifo));
  EXPECT_TRUE(file.IsEmpty());
  file.WriteKey("Server_1", "Passwd", "secret");
  EXPECT_FALSE(file.Save(fifo));
  struct stat info;
  ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

}  // namespace
}  // namespace wendrel::platform
