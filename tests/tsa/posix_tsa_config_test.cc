// The TSA list saved in a folder shared with other local users, a case of
// POSIX alone: file modes, sticky folders and links owned by another user.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/files.h"
#include "tsa/tsa_file_fixture.h"

namespace wendrel::testing {
namespace {

// Another local user has planted the list's name in a shared folder (sticky
// and world-writable) as a link to a file of theirs that anyone may read.
TEST_F(TSAFileTest, SaveInASharedFolderReplacesAPlantedLink) {
  const std::string shared = folder + "shared";
  ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const std::string theirs = folder + "theirs.txt";
  WriteBytes(theirs, "");
  ASSERT_EQ(chmod(theirs.c_str(), 0666), 0);
  path = Take(api.SetTSAPath(shared.c_str(), ""));
  ASSERT_EQ(path, shared + "/tsa.ini");
  ASSERT_EQ(symlink(theirs.c_str(), path.c_str()), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(lchown(path.c_str(), 65534, 65534), 0);
  }

  ASSERT_EQ(Save(kServerRecords, kServerCounts), 0);
  EXPECT_EQ(ReadBytes(theirs), "") << "the password went through the link";
  struct stat info;
  ASSERT_EQ(lstat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(api.LoadTSAFile(), 0);
  EXPECT_EQ(ServerOfRequest(), kFirstServer);

  // A list left readable by others goes back to the owner alone.
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  ASSERT_EQ(Save(kServerRecords, kServerCounts), 0);
  ASSERT_EQ(lstat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

}  // namespace
}  // namespace wendrel::testing
