// Profile files between the two builds and from other programs. Both builds
// save UTF-8 without a byte order mark and with "\n" line ends, so a file
// saved by one loads in the other with the same values: the fixtures were
// saved by each build (tests/config/fixtures). Files written elsewhere are
// read as the Windows column says where the builds differ.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "config/config_ini.h"
#include "support/files.h"
#include "support/test_platform.h"

namespace wendrel {
namespace {

namespace fs = std::filesystem;
using testing::kWindowsBuild;
using testing::NativePath;
using testing::ReadBytes;
using testing::Utf8Path;
using testing::WriteBytes;

// What the fixtures hold: Korean names and values, a value with "=" and
// brackets in it.
const IniSections kSaved = {
    {"\xec\x84\x9c\xeb\xaa\x85",  // 서명
     {{"\xec\x9d\xb4\xeb\xa6\x84", "\xed\x99\x8d\xea\xb8\xb8\xeb\x8f\x99"},
      {"note", "a=b; [x]"}}},
    {"Server_1",
     {{"Name", "\xed\x95\x9c\xea\xb5\xad \xec\x8b\x9c\xea\xb0\x81 "
               "\xec\x84\x9c\xeb\xb2\x84"},  // 한국 시각 서버
      {"Url", "http://tsa.example/"},
      {"Port", "3318"}}},
};

class ProfileEncodingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing::MakeTemporaryFolder("wendrel-encoding");
    ASSERT_FALSE(folder_.empty());
    path_ = ini_.SetPath(folder_, "test", "");
    ASSERT_FALSE(path_.empty());
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(Utf8Path(folder_), ignored);
  }

  static std::string Fixture(const char* name) {
    return ReadBytes(std::string(WENDREL_SOURCE_DIR) +
                     NativePath("/tests/config/fixtures/") + name);
  }

  ConfigIni ini_;
  std::string folder_;
  std::string path_;
};

TEST_F(ProfileEncodingTest, AFileSavedByEitherBuildLoadsWithTheSameValues) {
  for (const char* fixture : {"saved_by_linux.ini", "saved_by_windows.ini"}) {
    SCOPED_TRACE(fixture);
    const std::string bytes = Fixture(fixture);
    ASSERT_FALSE(bytes.empty());
    WriteBytes(path_, bytes);
    EXPECT_EQ(ini_.Read(), kSaved);
  }
}

TEST_F(ProfileEncodingTest, ThisBuildSavesTheBytesBothBuildsSaved) {
  // One section at a time, in the fixtures' order: a new section goes at
  // the end.
  for (const char* name : {"\xec\x84\x9c\xeb\xaa\x85", "Server_1"}) {
    ASSERT_EQ(ini_.Write({{name, kSaved.at(name)}}), 0);
  }
  const std::string saved = ReadBytes(path_);
  EXPECT_EQ(saved, Fixture("saved_by_linux.ini"));
  EXPECT_EQ(saved, Fixture("saved_by_windows.ini"));
}

// The bytes of a UTF-16 text, little- or big-endian, with its byte order
// mark.
std::string Utf16(const std::u16string& text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xfe\xff" : "\xff\xfe";
  for (char16_t unit : text) {
    char low = static_cast<char>(unit & 0xff);
    char high = static_cast<char>(unit >> 8);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

TEST_F(ProfileEncodingTest, FilesWrittenByOtherPrograms) {
  const IniSections kKorean = {
      {"A", {{"k", "\xed\x99\x8d"}, {"j", "ok"}}}};  // 홍
  const IniSections kAsciiLinesOnly = {{"A", {{"j", "ok"}}}};
  struct Case {
    const char* name;
    std::string file;
    IniSections linux;
    std::optional<IniSections> windows = std::nullopt;  // none: the same
  };
  const Case kCases[] = {
      {"UTF-8", "[A]\nk=\xed\x99\x8d\nj=ok\n", kKorean},
      {"UTF-8 with CRLF line ends", "[A]\r\nk=\xed\x99\x8d\r\nj=ok\r\n",
       kKorean},
      // Linux reads the mark as part of the first line, which is then no
      // header; Windows skips it.
      {"UTF-8 with a byte order mark", "\xef\xbb\xbf[A]\nk=\xed\x99\x8d\nj=ok\n",
       {}, kKorean},
      // What the system's own profile functions write for Unicode: Windows
      // reads it as UTF-16, Linux finds no header in it.
      {"UTF-16LE with a byte order mark",
       Utf16(u"[A]\r\nk=\ud64d\r\nj=ok\r\n", false), {}, kKorean},
      {"UTF-16BE with a byte order mark",
       Utf16(u"[A]\r\nk=\ud64d\r\nj=ok\r\n", true), {}},
      // ANSI (CP949): the lines that are not UTF-8 are skipped, the ASCII
      // ones stay...
      {"ANSI", "[A]\nk=\xb0\xa1\nj=ok\n", kAsciiLinesOnly},  // 가
      // ...and a line whose CP949 bytes happen to be UTF-8 as well is read
      // as that other text: 홍 (0xC8 0xAB) as U+022B.
      {"ANSI that is also UTF-8", "[A]\nk=\xc8\xab\nj=ok\n",
       {{"A", {{"k", "\xc8\xab"}, {"j", "ok"}}}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path_, c.file);
    EXPECT_EQ(ini_.Read(),
              kWindowsBuild && c.windows.has_value() ? *c.windows : c.linux);
  }
}

// A write keeps what it can read of such a file and saves UTF-8 again.
TEST_F(ProfileEncodingTest, AWriteSavesUtf8Again) {
  struct Case {
    const char* name;
    std::string file;
    std::string linux;
    std::optional<std::string> windows = std::nullopt;  // none: the same
  };
  const Case kCases[] = {
      {"UTF-16LE", Utf16(u"[B]\r\nk=\ud64d\r\n", false),
       // Linux keeps the bytes it could not read as lines before the first
       // header.
       Utf16(u"[B]\r\nk=\ud64d\r\n", false) + "\n[A]\nn=1\n\n",
       "[B]\nk=\xed\x99\x8d\n[A]\nn=1\n\n"},
      {"UTF-8 with a byte order mark", "\xef\xbb\xbf[B]\nk=1\n",
       "\xef\xbb\xbf[B]\nk=1\n[A]\nn=1\n\n", "[B]\nk=1\n[A]\nn=1\n\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path_, c.file);
    ASSERT_EQ(ini_.Write({{"A", {{"n", "1"}}}}), 0);
    EXPECT_EQ(ReadBytes(path_),
              kWindowsBuild && c.windows.has_value() ? *c.windows : c.linux);
  }
}

}  // namespace
}  // namespace wendrel
