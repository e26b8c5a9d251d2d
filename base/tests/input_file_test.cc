// Reading files that outside input names: only what the caller accepts
// opens, the reason for a refusal is told apart, and no more than the
// limit is ever read, even from a file that grows while it is read.
#include "base/input_file.h"

#include <gtest/gtest.h>

#include <string>

#include "file_test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <cerrno>
#endif

namespace wendrel::base {
namespace {

using testing::FileTest;
using testing::WriteBytes;
using Accept = InputFile::Accept;
using Kind = FileError::Kind;

#ifdef _WIN32
// A path that exists but is no regular file, and that reads as empty: refused under kRegularFile,
// opened with no content under kAnythingButFolder.
const NativePath kDevice = L"NUL";
// The system's own code for a missing file, which error().code must pass on unchanged with
// kSystem.
const int kMissing = ERROR_FILE_NOT_FOUND;
#else
const NativePath kDevice = "/dev/null";
const int kMissing = ENOENT;
#endif

// Read gives a count above zero, 0 at the end, or a negative value on failure. A failure is
// reported here with its kind, and the bytes read up to then are still returned.
std::string ReadAll(InputFile& file) {
  std::string out;
  char buffer[7];  // small, so that a read never takes a file at once
  for (;;) {
    const long n = file.Read(buffer, sizeof buffer);
    if (n <= 0) {
      EXPECT_EQ(n, 0) << "read failed: kind "
                      << static_cast<int>(file.error().kind);
      return out;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

class InputFileTest : public FileTest {};

TEST_F(InputFileTest, WhatOpensAndWhyTheRestIsRefused) {
  WriteBytes(Path("ten"), "0123456789");
  WriteBytes(Path("empty"), "");
  struct Case {
    const char* name;
    NativePath path;
    Accept accept;
    std::uint64_t limit;
    Kind kind;
    int code;
    const char* content;
  };
  // A null content means that the file must not open. The limit is inclusive: ten bytes open with
  // a limit of 10, while a limit of 9 refuses them at Open, before any read. The code is nonzero
  // only for kSystem, because the other refusals come from no system error.
  const Case kCases[] = {
      {"a file within its limit", Path("ten").native(), Accept::kRegularFile,
       10, Kind::kNone, 0, "0123456789"},
      {"a file without a limit", Path("ten").native(), Accept::kRegularFile,
       InputFile::kNoLimit, Kind::kNone, 0, "0123456789"},
      {"an empty file with no room at all", Path("empty").native(),
       Accept::kRegularFile, 0, Kind::kNone, 0, ""},
      {"a file one byte over its limit", Path("ten").native(),
       Accept::kRegularFile, 9, Kind::kTooLarge, 0, nullptr},
      {"a folder, as a file", folder_.native(), Accept::kRegularFile,
       InputFile::kNoLimit, Kind::kFolder, 0, nullptr},
      {"a folder, as anything", folder_.native(), Accept::kAnythingButFolder,
       InputFile::kNoLimit, Kind::kFolder, 0, nullptr},
      {"a device, as a file", kDevice, Accept::kRegularFile,
       InputFile::kNoLimit, Kind::kNotRegular, 0, nullptr},
      {"a device, as anything", kDevice, Accept::kAnythingButFolder,
       InputFile::kNoLimit, Kind::kNone, 0, ""},
      {"a missing file", Path("missing").native(), Accept::kRegularFile,
       InputFile::kNoLimit, Kind::kSystem, kMissing, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    InputFile file = InputFile::Open(c.path, c.accept, c.limit);
    EXPECT_EQ(file.error().kind, c.kind);
    EXPECT_EQ(file.error().code, c.code);
    EXPECT_EQ(static_cast<bool>(file), c.content != nullptr);
    if (file) {
      EXPECT_EQ(file.size(), std::string(c.content).size());
      EXPECT_EQ(ReadAll(file), c.content);
    }
  }
}

TEST_F(InputFileTest, AFileThatGrowsPastItsLimitFailsOnceItHas) {
  WriteBytes(Path("growing"), "12345");
  InputFile file =
      InputFile::Open(Path("growing").native(), Accept::kRegularFile, 8);
  ASSERT_TRUE(file);
  EXPECT_EQ(file.size(), 5u);
  // Writing in place keeps it the same file, so the open handle meets nine bytes although size()
  // said five. A new file renamed over the old one would not be seen through this handle.
  WriteBytes(Path("growing"), "123456789");  // one byte more than the limit
  std::string got;
  char buffer[4];
  long n = 0;
  while ((n = file.Read(buffer, sizeof buffer)) > 0) {
    got.append(buffer, static_cast<std::size_t>(n));
  }
  // The end must be -1 and not 0, or a caller would take the cut-off text for the whole file.
  EXPECT_EQ(n, -1);
  EXPECT_EQ(file.error().kind, Kind::kTooLarge);
  EXPECT_LE(got.size(), 8u);
  // How many bytes come through before the failure is left open, from none to eight, but those
  // that do must be the file's first bytes.
  EXPECT_EQ(got, std::string("12345678").substr(0, got.size()));
}

TEST_F(InputFileTest, AHangulNameOpens) {
  // The u8 literal gives the path its name as UTF-8, so the test does not hang on the narrow
  // encoding in use, as it could with Path().
  const testing::fs::path path =
      folder_ / testing::fs::path(u8"\uD55C\uAE00.txt");
  WriteBytes(path, "hangul");
  InputFile file = InputFile::Open(path.native(), Accept::kRegularFile);
  ASSERT_TRUE(file);
  EXPECT_EQ(ReadAll(file), "hangul");
}

TEST_F(InputFileTest, AReleasedFileStaysOpenForItsNewOwner) {
  WriteBytes(Path("kept"), "x");
  InputFile file = InputFile::Open(Path("kept").native(), Accept::kRegularFile);
  ASSERT_TRUE(file);
  // From here the test owns the handle and must close it itself. The integer type holds a Windows
  // HANDLE as well as a POSIX descriptor, with -1 for none.
  const std::intptr_t handle = file.Release();
  EXPECT_FALSE(file);
  ASSERT_NE(handle, -1);
  char byte = 0;
#ifdef _WIN32
  DWORD got = 0;
  EXPECT_TRUE(
      ReadFile(reinterpret_cast<HANDLE>(handle), &byte, 1, &got, nullptr));
  EXPECT_EQ(got, 1u);
  CloseHandle(reinterpret_cast<HANDLE>(handle));
#else
  // Reading through the bare descriptor proves that Release did not close it.
  EXPECT_EQ(::read(static_cast<int>(handle), &byte, 1), 1);
  ::close(static_cast<int>(handle));
#endif
  EXPECT_EQ(byte, 'x');
}

}  // namespace
}  // namespace wendrel::base
