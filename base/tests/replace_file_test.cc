// Replacing a file in one step: the target holds the old content or the
// whole new one, and whatever fails, nothing is left beside it.
#include "base/replace_file.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "file_test_support.h"

namespace wendrel::base {
namespace {

using testing::FileTest;
using testing::ReadBytes;
using testing::WriteBytes;
using Existing = ReplaceOptions::Existing;
using Kind = FileError::Kind;
using NameList = std::vector<std::string>;

class ReplaceFileTest : public FileTest {};

// Tests loop over both rules where the outcome must not depend on the choice.
const Existing kBothRules[] = {Existing::kAnythingButFolder,
                               Existing::kFileOrLink};

TEST_F(ReplaceFileTest, ANewFileAndAnOldOneAreWrittenWhole) {
  for (Existing rule : kBothRules) {
    SCOPED_TRACE(static_cast<int>(rule));
    ReplaceOptions options;
    options.existing = rule;
    // Several of the writes the file is given in, the last one partial;
    // every byte tells its place, so a piece written twice or out of turn
    // shows.
    std::string big((3 << 20) + 5, '\0');
    // 251 does not divide a power of two, so blocks of such sizes start at different points of the
    // pattern, and the XOR changes it with each MiB. At i = 1048576 the remainder is 149, and 149
    // ^ 1 gives 148.
    for (std::size_t i = 0; i < big.size(); ++i) {
      big[i] = static_cast<char>((i % 251) ^ (i >> 20));
    }
    // In turn the target grows from "new" to 3 MiB and 5 bytes, then shrinks to nothing; a
    // leftover tail of the old content would show in the last read. The second rule starts with
    // the empty file the first one left.
    ASSERT_FALSE(ReplaceWholeFile(Path("f").native(), "new", options));
    EXPECT_EQ(ReadBytes(Path("f")), "new");
    ASSERT_FALSE(ReplaceWholeFile(Path("f").native(), big, options));
    EXPECT_EQ(ReadBytes(Path("f")), big);
    ASSERT_FALSE(ReplaceWholeFile(Path("f").native(), "", options));
    EXPECT_EQ(ReadBytes(Path("f")), "");
    EXPECT_EQ(Names(), NameList{"f"});
  }
}

TEST_F(ReplaceFileTest, PartsWrittenInTurnBecomeTheFileOnlyAtTheCommit) {
  WriteBytes(Path("f"), "old");
  FileReplacement replacement =
      FileReplacement::Begin(Path("f").native(), ReplaceOptions());
  ASSERT_TRUE(replacement);
  EXPECT_TRUE(replacement.Write("one "));
  // An empty part counts as a success and adds nothing.
  EXPECT_TRUE(replacement.Write(""));
  EXPECT_TRUE(replacement.Write("two"));
  EXPECT_EQ(ReadBytes(Path("f")), "old");
  EXPECT_EQ(Names().size(), 2u) << "the temporary file lies beside";
  // Moved, the replacement is still one.
  FileReplacement moved = std::move(replacement);
  // The source must test false after the move, which leaves a single object in charge of the
  // temporary file.
  EXPECT_FALSE(replacement);
  ASSERT_TRUE(moved.Commit());
  EXPECT_EQ(ReadBytes(Path("f")), "one two");
  EXPECT_EQ(Names(), NameList{"f"});
}

TEST_F(ReplaceFileTest, AnAbandonedReplacementLeavesTheTargetAndNothingElse) {
  WriteBytes(Path("f"), "old");
  {
    // The inner block ends without a Commit, so the destructor has to do the clearing up before
    // the checks below.
    FileReplacement replacement =
        FileReplacement::Begin(Path("f").native(), ReplaceOptions());
    ASSERT_TRUE(replacement);
    ASSERT_TRUE(replacement.Write("never seen"));
  }
  EXPECT_EQ(ReadBytes(Path("f")), "old");
  EXPECT_EQ(Names(), NameList{"f"});
}

TEST_F(ReplaceFileTest, AFolderAtThePathIsRefusedByBothRules) {
  testing::fs::create_directory(Path("f"));
  for (Existing rule : kBothRules) {
    SCOPED_TRACE(static_cast<int>(rule));
    ReplaceOptions options;
    options.existing = rule;
    EXPECT_EQ(ReplaceWholeFile(Path("f").native(), "x", options).kind,
              Kind::kFolder);
    EXPECT_TRUE(testing::fs::is_directory(Path("f")));
    EXPECT_EQ(Names(), NameList{"f"});
  }
}

TEST_F(ReplaceFileTest, AMissingFolderOrAnEmptyPathIsASystemFailure) {
  const FileError missing =
      ReplaceWholeFile((folder_ / "no" / "f").native(), "x", ReplaceOptions());
  EXPECT_EQ(missing.kind, Kind::kSystem);
  EXPECT_NE(missing.code, 0);
  EXPECT_EQ(ReplaceWholeFile(NativePath(), "x", ReplaceOptions()).kind,
            Kind::kSystem);
  // Neither call may leave anything behind, and the missing folder "no" must not have been created
  // on the way.
  EXPECT_TRUE(Names().empty());
}

// What the hook saw, for the test that looks at the temporary file.
NativePath gSeenTemporary;
// Filled while the hook runs and read after the replacement has returned, when the temporary name
// no longer exists.
std::string gSeenContent;

TEST_F(ReplaceFileTest, TheTemporaryFileIsWholeAndHiddenBesideTheTarget) {
  WriteBytes(Path("data.ini"), "old");
  ReplaceOptions options;
  // The content has to be read here, since the rename that follows takes the file away from this
  // name. Returning true lets the rename go ahead.
  options.beforeRename = [](const NativePath& temporary) {
    gSeenTemporary = temporary;
    gSeenContent = ReadBytes(temporary);
    return true;
  };
  std::vector<NativePath> seen;
  for (int i = 0; i < 2; ++i) {
    ASSERT_FALSE(ReplaceWholeFile(Path("data.ini").native(), "new", options));
    EXPECT_EQ(gSeenContent, "new");
    // The same folder keeps both names on one file system, which a rename needs.
    EXPECT_EQ(testing::fs::path(gSeenTemporary).parent_path(), folder_);
    // std::regex works on char here, so the UTF-8 bytes are copied into a std::string before
    // matching.
    const std::u8string name =
        testing::fs::path(gSeenTemporary).filename().u8string();
    // The form is a dot, the target's name, twelve lowercase hex digits and ".tmp", as in
    // .data.ini.0123456789ab.tmp.
    EXPECT_TRUE(
        std::regex_match(std::string(name.begin(), name.end()),
                         std::regex(R"(\.data\.ini\.[0-9a-f]{12}\.tmp)")))
        << std::string(name.begin(), name.end());
    seen.push_back(gSeenTemporary);
  }
  EXPECT_NE(seen[0], seen[1]) << "each replacement picks a name of its own";
  EXPECT_EQ(Names(), NameList{"data.ini"});
}

TEST_F(ReplaceFileTest, AStopBeforeTheRenameKeepsTheOldFileAndRemovesTheNew) {
  WriteBytes(Path("f"), "old");
  ReplaceOptions options;
  // Returning false must give kStopped and undo a replacement whose new content is already
  // written.
  options.beforeRename = [](const NativePath&) { return false; };
  EXPECT_EQ(ReplaceWholeFile(Path("f").native(), "new", options).kind,
            Kind::kStopped);
  EXPECT_EQ(ReadBytes(Path("f")), "old");
  EXPECT_EQ(Names(), NameList{"f"});
}

TEST_F(ReplaceFileTest, AHangulNameIsReplaced) {
  // The u8 literal makes the path convert from UTF-8, whatever narrow encoding the system uses.
  const testing::fs::path path =
      folder_ / testing::fs::path(u8"\uC124\uC815.ini");
  WriteBytes(path, "old");
  ASSERT_FALSE(ReplaceWholeFile(path.native(), "new", ReplaceOptions()));
  EXPECT_EQ(ReadBytes(path), "new");
  EXPECT_EQ(Names().size(), 1u);
}

}  // namespace
}  // namespace wendrel::base
