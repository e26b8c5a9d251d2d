// The Windows side of a replacement: the failure a user meets there most,
// a target that another program holds open without letting it be replaced.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "base/replace_file.h"
#include "file_test_support.h"

namespace wendrel::base {
namespace {

using testing::ReadBytes;
using testing::WriteBytes;
using NameList = std::vector<std::string>;

class Win32ReplaceFileTest : public testing::FileTest {};

TEST_F(Win32ReplaceFileTest, ATargetHeldOpenByAnotherProgramStaysAsItWas) {
  WriteBytes(Path("f"), "old");
  // As an editor that has the file open and shares no deletion.
  const HANDLE held =
      CreateFileW(Path("f").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const FileError error =
      ReplaceWholeFile(Path("f").native(), "new", ReplaceOptions());
  CloseHandle(held);
  EXPECT_EQ(error.kind, FileError::Kind::kSystem);
  EXPECT_NE(error.code, 0);
  EXPECT_EQ(ReadBytes(Path("f")), "old");
  EXPECT_EQ(Names(), NameList{"f"});
}

}  // namespace
}  // namespace wendrel::base
