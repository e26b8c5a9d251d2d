// The TSA server list: what a loadable file holds, and the four exports
// with real files.
#include "tsa/tsa_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/library_fixture.h"
#include "support/test_platform.h"
#include "tsa/tsa_file_fixture.h"

namespace wendrel {
namespace {

// Shared by most tables below. Its six values are the ones kFirst expects, so a case that ends in
// kFirst shows that each key reached its own field and that the text "80" became the number 80.
const IniEntries kServer1 = {{"Name", "tsa1"}, {"ID", "user"},
                             {"Passwd", "pw"}, {"Url", "http://t1"},
                             {"Port", "80"},   {"HashAlgo", "SHA256"}};

struct Expected {
  const char* name;
  const char* url;
  int32_t port;
  const char* id;
  const char* passwd;
  const char* hashAlgo;
};

// Uses EXPECT rather than ASSERT, so one run reports every field that differs; the caller's
// SCOPED_TRACE adds the name of the case.
void ExpectServer(const TSAServer& server, const Expected& expected) {
  EXPECT_EQ(server.Name, expected.name);
  EXPECT_EQ(server.Url, expected.url);
  EXPECT_EQ(server.Port, expected.port);
  EXPECT_EQ(server.ID, expected.id);
  EXPECT_EQ(server.Passwd, expected.passwd);
  EXPECT_EQ(server.HashAlgo, expected.hashAlgo);
}

const Expected kFirst = {"tsa1", "http://t1", 80, "user", "pw", "SHA256"};
// Stands for both an empty section and a default that points at no section. Port 0 looks the same
// whether the key was absent or held "0".
const Expected kNone = {"", "", 0, "", "", ""};

TEST(TSAConfigTest, ParseAcceptsTable) {
  struct Case {
    const char* name;
    IniSections sections;
    Expected server;  // the default server afterwards
  };
  // Numbers are read from the front and stop at the first character that does not fit: " +1
  // servers" gives 1, "\t1x" gives 1 and "3318/tcp" gives 3318. With Count given as 5 and then 1,
  // the table loads only because the later value counts; 5 would ask for Server_2 to Server_5,
  // which are missing. Default may exceed Count, as 3 does with Count 1, and then the default
  // server is empty.
  const Case kCases[] = {
      {"one server",
       {{"Server_Info", {{"Count", "1"}, {"Default", "1"}}},
        {"Server_1", kServer1}},
       kFirst},
      {"the second of two, holding only unknown keys",
       {{"Server_Info", {{"Count", "2"}, {"Default", "2"}}},
        {"Server_1", kServer1},
        {"Server_2", {{"Other", "x"}}}},
       kNone},
      {"Default beyond Count",
       {{"Server_Info", {{"Count", "1"}, {"Default", "3"}}},
        {"Server_1", kServer1}},
       kNone},
      {"missing keys stay empty",
       {{"Server_Info", {{"Count", "1"}, {"Default", "1"}}},
        {"Server_1", {{"Name", "n"}, {"Url", "u"}}}},
       {"n", "u", 0, "", "", ""}},
      {"numbers as the C library reads them",
       {{"Server_Info", {{"Count", " +1 servers"}, {"Default", "\t1x"}}},
        {"Server_1", {{"Port", "3318/tcp"}}}},
       {"", "", 3318, "", "", ""}},
      {"a later key wins",
       {{"Server_Info", {{"Count", "5"}, {"Count", "1"}, {"Default", "1"}}},
        {"Server_1",
         {{"Port", "1"}, {"Name", "a"}, {"Port", "2"}, {"Name", "b"}}}},
       {"b", "", 2, "", "", ""}},
      {"port 0",
       {{"Server_Info", {{"Count", "1"}, {"Default", "1"}}},
        {"Server_1", {{"Port", "0"}}}},
       kNone},
      {"sections beyond Count are not read",
       {{"Server_Info", {{"Count", "1"}, {"Default", "1"}}},
        {"Server_1", kServer1},
        {"Server_2", {{"Passwd", ""}}}},
       kFirst},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TSAConfig config;
    // A refused table would leave nothing worth comparing, so the whole test stops here.
    ASSERT_EQ(config.Parse(c.sections), 0);
    ExpectServer(config.DefaultServer(), c.server);
  }
}

// A refused table must leave no trace: servers may be replaced only after the complete new table
// has been accepted.
TEST(TSAConfigTest, ParseRefusesTableAndKeepsTheEarlierServers) {
  const IniSections kInfo = {
      {"Server_Info", {{"Count", "1"}, {"Default", "1"}}}};
  // Pairs a valid Server_Info with one section, so the value in that section is the only possible
  // reason for the refusal.
  auto with = [&](const char* section, IniEntries entries) {
    IniSections sections = kInfo;
    sections[section] = std::move(entries);
    return sections;
  };
  // Supplies two complete server sections, so a case that asks for one server can fail only
  // through its Server_Info entries.
  auto info = [](IniEntries entries) {
    IniSections sections = {{"Server_Info", std::move(entries)},
                            {"Server_1", kServer1},
                            {"Server_2", kServer1}};
    return sections;
  };
  struct Case {
    const char* name;
    IniSections sections;
  };
  // The large numbers catch different mistakes. 4294967297 is 2^32 + 1 and would pass as 1 if cut
  // to 32 bits; 2147483648 is one above the largest int32_t. 2000000000 does fit, but only two
  // server sections exist. Server_01 is not taken for Server_1, because section names are matched
  // as text.
  const Case kCases[] = {
      {"no Server_Info", {{"Server_1", kServer1}}},
      {"Server_Info in lower case",
       {{"server_info", {{"Count", "1"}, {"Default", "1"}}},
        {"Server_1", kServer1}}},
      {"count in lower case", info({{"count", "1"}, {"Default", "1"}})},
      {"no Count", info({{"Default", "1"}})},
      {"Count 0", info({{"Count", "0"}, {"Default", "1"}})},
      {"no Default", info({{"Count", "1"}})},
      {"Default 0", info({{"Count", "1"}, {"Default", "0"}})},
      {"Count without digits", info({{"Count", "two"}, {"Default", "1"}})},
      {"Count empty", info({{"Count", ""}, {"Default", "1"}})},
      {"Count negative", info({{"Count", "-1"}, {"Default", "1"}})},
      {"Count beyond 32 bits",
       info({{"Count", "4294967297"}, {"Default", "1"}})},
      {"Count far beyond the sections",
       info({{"Count", "2000000000"}, {"Default", "1"}})},
      {"Default negative", info({{"Count", "1"}, {"Default", "-2"}})},
      {"Default beyond 32 bits",
       info({{"Count", "1"}, {"Default", "2147483648"}})},
      {"Count 2 with Server_2 missing",
       {{"Server_Info", {{"Count", "2"}, {"Default", "1"}}},
        {"Server_1", kServer1}}},
      {"a server section with a leading zero",
       {{"Server_Info", {{"Count", "1"}, {"Default", "1"}}},
        {"Server_01", kServer1}}},
      {"an empty Passwd", with("Server_1", {{"Passwd", ""}})},
      {"an empty Name", with("Server_1", {{"Name", ""}})},
      {"an empty Url", with("Server_1", {{"Url", ""}})},
      {"an empty ID", with("Server_1", {{"ID", ""}})},
      {"an empty HashAlgo", with("Server_1", {{"HashAlgo", ""}})},
      {"an empty Port", with("Server_1", {{"Port", ""}})},
      {"a negative Port", with("Server_1", {{"Port", "-80"}})},
      {"a Port without digits", with("Server_1", {{"Port", "http"}})},
      {"a Port beyond 32 bits", with("Server_1", {{"Port", "99999999999"}})},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TSAConfig config;
    // Gives the config known servers first; without them the last check could not tell kept
    // servers from none at all.
    ASSERT_EQ(config.Parse({{"Server_Info", {{"Count", "1"}, {"Default", "1"}}},
                            {"Server_1", kServer1}}),
              0);
    // Any value but 0 counts as a refusal; the test does not fix which one.
    EXPECT_NE(config.Parse(c.sections), 0);
    ExpectServer(config.DefaultServer(), kFirst);
  }
}

// Validate is static and needs no loaded list. It is stricter than Parse in one way and laxer in
// another: a key repeated within a section fails here although Parse takes the later one, while
// Count 0 passes here although Parse refuses it.
TEST(TSAConfigTest, ValidateLooksAtKeysOnly) {
  struct Case {
    const char* name;
    IniSections sections;
    int result;
  };
  const Case kCases[] = {
      {"no sections", {}, -1},
      {"Url twice in a section",
       {{"Server_1", {{"Url", "a"}, {"Url", "b"}}}},
       -1},
      {"Url in two sections",
       {{"Server_1", {{"Url", "a"}}}, {"Server_2", {{"Url", "b"}}}},
       0},
      {"values that Load refuses", {{"Server_Info", {{"Count", "0"}}}}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TSAConfig::Validate(c.sections), c.result);
  }
}

}  // namespace

namespace testing {
namespace {

namespace fs = std::filesystem;

// Follows the list all the way round: records to file, file to memory, memory to the arguments the
// Engine receives. The counts {2, 6} divide the eight records into two for Server_Info and six for
// Server_1.
TEST_F(TSAFileTest, SaveThenLoadUsesTheDefaultServer) {
  ASSERT_EQ(Save(kServerRecords, kServerCounts), 0);
  ExpectCode(0);
  // The file holds an account password: on Linux the owner alone may read
  // it; on Windows it takes the permissions of its folder.
  if (!kWindowsBuild) {
    // Compares the complete permission set, so an extra bit for the group or for others fails as
    // surely as a missing one for the owner.
    EXPECT_EQ(fs::status(Utf8Path(path)).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_EQ(api.LoadTSAFile(), 0);
  ExpectCode(0);
  EXPECT_EQ(ServerOfRequest(), kFirstServer);
}

// Saving writes the file but leaves the list in memory alone. With no list loaded, a time-stamp
// request gives null and 1006, the code the exports also report before Initialize.
TEST_F(TSAFileTest, SavingDoesNotLoad) {
  ASSERT_EQ(Save(kServerRecords, kServerCounts), 0);
  EXPECT_EQ(api.GenerateTSA("text"), nullptr);
  ExpectCode(1006);
}

TEST_F(TSAFileTest, HandWrittenFiles) {
  const std::string kInfo = "[Server_Info]\nCount=1\nDefault=1\n";
  const std::string kServer =
      "[Server_1]\nName=tsa1\nID=user\nPasswd=pw\nUrl=http://t1\nPort=80\n"
      "HashAlgo=SHA256\n";
  struct Case {
    const char* name;
    std::string file;
    int32_t code;
  };
  // Code 1504 means that the file yielded no entry at all, 1505 that it had entries but they do
  // not form a usable list. A key left out is accepted, whereas "Passwd=" is present with an empty
  // value and is refused. The CRLF case mixes line ends, since kServer keeps its plain LF.
  const Case kCases[] = {
      {"the usual file", kInfo + kServer, 0},
      {"CRLF line ends", "[Server_Info]\r\nCount=1\r\nDefault=1\r\n" + kServer,
       0},
      {"a Passwd left out", kInfo + "[Server_1]\nName=tsa1\n", 0},
      {"an empty Passwd", kInfo + "[Server_1]\nPasswd=\n", 1505},
      {"Count=2 with Server_2 missing",
       "[Server_Info]\nCount=2\nDefault=1\n" + kServer, 1505},
      {"no Default", "[Server_Info]\nCount=1\n" + kServer, 1505},
      {"lower-case names", "[server_info]\ncount=1\ndefault=1\n" + kServer,
       1505},
      {"Count without digits", "[Server_Info]\nCount=x\nDefault=1\n" + kServer,
       1505},
      {"no key=value line", "[Server_Info]\n[Server_1]\n", 1504},
      {"an empty file", "", 1504},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The cases share one library, which may still hold the servers of an earlier case, so only
    // the codes are compared.
    WriteBytes(path, c.file);
    EXPECT_EQ(api.LoadTSAFile(), c.code);
    ExpectCode(c.code);
  }
}

// Two kinds of failure come one after the other, a file without Server_Info and a path without a
// file; the request at the end must still carry the first server.
TEST_F(TSAFileTest, AFailedReloadKeepsTheEarlierServers) {
  ASSERT_EQ(Save(kServerRecords, kServerCounts), 0);
  ASSERT_EQ(api.LoadTSAFile(), 0);
  WriteBytes(path, "[Server_1]\nName=other\n");
  EXPECT_EQ(api.LoadTSAFile(), 1505);
  // Another path without a file fails too.
  ASSERT_FALSE(Take(api.SetTSAPath((folder + "none").c_str(), "")).empty());
  EXPECT_EQ(api.LoadTSAFile(), 1504);
  EXPECT_EQ(ServerOfRequest(), kFirstServer);
}

TEST_F(TSAFileTest, ASuccessfulReloadReplacesTheServers) {
  ASSERT_EQ(Save(kServerRecords, kServerCounts), 0);
  ASSERT_EQ(api.LoadTSAFile(), 0);
  WriteBytes(path,
             "[Server_Info]\nCount=2\nDefault=2\n[Server_1]\nName=a\n"
             "[Server_2]\nName=b\nPort=3318\n");
  ASSERT_EQ(api.LoadTSAFile(), 0);
  // Only Name and Port are set for the second server. The four empty texts show that nothing of
  // the first list, such as its ID or Passwd, was carried over.
  EXPECT_EQ(ServerOfRequest(), (Server{"b", "", "", "", "3318", ""}));
}

TEST_F(TSAFileTest, RefusedSavesLeaveTheFileAsItWas) {
  const std::string kBefore = "[Server_Info]\nCount=1\n";
  // Each section has one entry count, so the address of a single number serves as the array for
  // one section.
  const int32_t kOne = 1;
  const ConfigRecord kRecord = {"Server_1", "Url", "a"};
  const Records kUrlTwice = {{"Server_1", "Url", "a"}, {"-", "Url", "b"}};
  const int32_t kTwo = 2;
  struct Case {
    const char* name;
    const ConfigRecord* records;
    int32_t sectionCount;
    const int32_t* counts;
    int32_t code;
  };
  // A section count of 0 and a repeated key give -1, the same result as Validate; null pointers
  // give 1050 instead.
  const Case kCases[] = {
      {"section count 0", &kRecord, 0, &kOne, -1},
      {"Url twice in a section", kUrlTwice.data(), 1, &kTwo, -1},
      {"null records", nullptr, 1, &kOne, 1050},
      {"null entry counts", &kRecord, 1, nullptr, 1050},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Written afresh for each case, so a save that damaged the file cannot affect the next
    // comparison.
    WriteBytes(path, kBefore);
    EXPECT_EQ(api.SaveTSAFile(c.records, c.sectionCount, c.counts), c.code);
    ExpectCode(c.code);
    EXPECT_EQ(ReadBytes(path), kBefore);
  }
}

// Saving checks keys and not values, so Count=0 reaches the file and is refused only when it is
// loaded.
TEST_F(TSAFileTest, ValuesThatLoadRefusesCanBeSaved) {
  const Records records = {{"Server_Info", "Count", "0"}};
  EXPECT_EQ(Save(records, {1}), 0);
  EXPECT_EQ(api.LoadTSAFile(), 1505);
}

TEST_F(TSAFileTest, PathExports) {
  ScopedProfileFolder home(folder + "home");
  // The folder already ends in a separator and must not get a second one; a null suffix gives
  // tsa.ini without an underscore.
  EXPECT_EQ(Take(api.SetTSAPath((folder + NativePath("t/")).c_str(), nullptr)),
            folder + NativePath("t/tsa.ini"));
  ExpectCode(0);
  // Setting the path also creates the folder, before anything is saved.
  EXPECT_TRUE(fs::is_directory(Utf8Path(folder + "t")));
  EXPECT_EQ(
      Take(api.SetTSADefaultPath(0, nullptr)),
      folder + NativePath("home/AppData/LocalLow/Tavlo/WendrelPyx/tsa.ini"));
  ExpectCode(0);
  EXPECT_EQ(
      Take(api.SetTSADefaultPath(0, "x")),
      folder + NativePath("home/AppData/LocalLow/Tavlo/WendrelPyx/tsa_x.ini"));
  const std::string k64(64, 's');
  // A null folder and an empty one are both reported as 1050, while an overlong suffix or an index
  // outside the known ones gives 1051.
  EXPECT_EQ(api.SetTSAPath(nullptr, "a"), nullptr);
  ExpectCode(1050);
  EXPECT_EQ(api.SetTSAPath("", "a"), nullptr);
  ExpectCode(1050);
  EXPECT_EQ(api.SetTSAPath(folder.c_str(), k64.c_str()), nullptr);
  ExpectCode(1051);
  EXPECT_EQ(api.SetTSADefaultPath(0, k64.c_str()), nullptr);
  ExpectCode(1051);
  EXPECT_EQ(api.SetTSADefaultPath(2, nullptr), nullptr);
  ExpectCode(1051);
  EXPECT_EQ(api.SetTSADefaultPath(-1, nullptr), nullptr);
  ExpectCode(1051);
}

TEST_F(TSAFileTest, DefaultPathUnderProgramFiles) {
  // Index 1 creates its folders under the 32-bit program files folder (/opt
  // on Linux); remove what this test made.
  const std::string kProgramFiles = ProgramFilesFolder(kCsidlProgramFilesX86);
  ASSERT_FALSE(kProgramFiles.empty());
  std::optional<fs::path> firstMade;
  // Goes from the outermost folder inwards and stops at the first one missing. If /Belvane exists
  // but /Belvane/Kestrin does not, the latter is noted, and removing it takes conf along but
  // leaves /Belvane. This has to run before the call, which creates all three.
  for (const char* made :
       {"/Belvane", "/Belvane/Kestrin", "/Belvane/Kestrin/conf"}) {
    if (!fs::exists(Utf8Path(kProgramFiles + NativePath(made)))) {
      firstMade = Utf8Path(kProgramFiles + NativePath(made));
      break;
    }
  }
  std::string result = Take(api.SetTSADefaultPath(1, nullptr));
  ExpectCode(0);
  EXPECT_EQ(result,
            kProgramFiles + NativePath("/Belvane/Kestrin/conf/server.ini"));
  EXPECT_TRUE(fs::is_directory(
      Utf8Path(kProgramFiles + NativePath("/Belvane/Kestrin/conf"))));
  // Empty when all three folders existed beforehand; then nothing is removed. The checks above are
  // EXPECTs, so a failed one still lets the test get here.
  if (firstMade.has_value()) {
    std::error_code ignored;
    fs::remove_all(*firstMade, ignored);
  }
}

using TSANoPathTest = InitializedLibraryTest;

// This fixture sets no path. Loading then reports the same 1504 as a path without a file, while
// saving has a code of its own, 1506.
TEST_F(TSANoPathTest, NoPathYet) {
  EXPECT_EQ(api.LoadTSAFile(), 1504);
  ExpectCode(1504);
  EXPECT_EQ(api.SaveTSAFile(kServerRecords.data(), 2, kServerCounts.data()),
            1506);
  ExpectCode(1506);
}

using TSABeforeInitializeTest = LibraryTest;

TEST_F(TSABeforeInitializeTest, EveryExportReports1006) {
  EXPECT_EQ(api.SetTSAPath(folder.c_str(), nullptr), nullptr);
  ExpectCode(1006);
  EXPECT_EQ(api.SetTSADefaultPath(0, nullptr), nullptr);
  ExpectCode(1006);
  // These arguments would give another code once the library is initialized, so 1006 shows that
  // the check for Initialize comes before the checks of arguments.
  EXPECT_EQ(api.SaveTSAFile(nullptr, 0, nullptr), 1006);
  ExpectCode(1006);
  EXPECT_EQ(api.LoadTSAFile(), 1006);
  ExpectCode(1006);
}

}  // namespace
}  // namespace testing
}  // namespace wendrel
