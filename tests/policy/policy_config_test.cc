// The policy configuration: its checks of saved and loaded sections, and
// the four exports with real files and the recording Engine.
#include "policy/policy_config.h"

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

namespace wendrel {
namespace {

// Validate judges values, not completeness. Wherever they appear, anyView and allowExpired must be
// exactly one letter, Y or N in either case, so "yes", "1" and "" are refused. A missing key is no
// error: a section holding only k=v passes. A repeated key counts as a duplicate only within its
// own section, and a list without sections is refused.
TEST(PolicyConfigTest, ValidateTable) {
  struct Case {
    const char* name;
    IniSections sections;
    int result;
  };
  const Case kCases[] = {
      {"the usual file",
       {{"CERTIFICATE",
         {{"anyView", "Y"}, {"usePolicy", ""}, {"allowExpired", "N"}}}},
       0},
      {"lower-case values",
       {{"C", {{"anyView", "y"}, {"allowExpired", "n"}}}},
       0},
      {"any other sections and keys", {{"X", {{"k", "v"}}}}, 0},
      {"no sections", {}, -1},
      {"anyView yes", {{"CERTIFICATE", {{"anyView", "yes"}}}}, -1},
      {"allowExpired empty", {{"CERTIFICATE", {{"allowExpired", ""}}}}, -1},
      {"a bad value in another section", {{"Other", {{"anyView", "1"}}}}, -1},
      {"a key twice in one section",
       {{"CERTIFICATE", {{"usePolicy", "a"}, {"usePolicy", "b"}}}},
       -1},
      {"one key in two sections",
       {{"A", {{"usePolicy", "a"}}}, {"B", {{"usePolicy", "b"}}}},
       0},
      {"key names are case-sensitive", {{"C", {{"anyview", "maybe"}}}}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PolicyConfig::Validate(c.sections), c.result);
  }
}

// Parse is strict where Validate is lax, and the other way round. It needs a section named exactly
// CERTIFICATE with a non-empty anyView and allowExpired, but takes any text as their values. It is
// all or nothing: every case with -1 expects the earlier A, B and C still in place, so a half-read
// section must not overwrite them. In the last case the final, empty allowExpired replaces the
// good "N" before the emptiness check, and the whole section is refused.
TEST(PolicyConfigTest, ParseTable) {
  struct Case {
    const char* name;
    IniSections sections;
    int result;
    const char* anyView;  // the values after Parse
    const char* usePolicy;
    const char* allowExpired;
  };
  // Parse starts from the values of an earlier load: A, B, C.
  const Case kCases[] = {
      {"all three",
       {{"CERTIFICATE",
         {{"anyView", "Y"}, {"usePolicy", "1.2|3.4"}, {"allowExpired", "N"}}}},
       0,
       "Y",
       "1.2|3.4",
       "N"},
      {"no usePolicy empties it",
       {{"CERTIFICATE", {{"anyView", "Y"}, {"allowExpired", "N"}}}},
       0,
       "Y",
       "",
       "N"},
      {"values are not checked",
       {{"CERTIFICATE", {{"anyView", "maybe"}, {"allowExpired", "later"}}}},
       0,
       "maybe",
       "",
       "later"},
      {"the later occurrence wins",
       {{"CERTIFICATE",
         {{"anyView", "Y"}, {"allowExpired", "N"}, {"anyView", "n"}}}},
       0,
       "n",
       "",
       "N"},
      {"no CERTIFICATE section",
       {{"Other", {{"anyView", "Y"}}}},
       -1,
       "A",
       "B",
       "C"},
      {"section name in lower case",
       {{"certificate", {{"anyView", "Y"}, {"allowExpired", "N"}}}},
       -1,
       "A",
       "B",
       "C"},
      {"key name in lower case",
       {{"CERTIFICATE", {{"anyView", "Y"}, {"allowexpired", "N"}}}},
       -1,
       "A",
       "B",
       "C"},
      {"no allowExpired",
       {{"CERTIFICATE", {{"anyView", "Y"}}}},
       -1,
       "A",
       "B",
       "C"},
      {"empty anyView",
       {{"CERTIFICATE", {{"anyView", ""}, {"allowExpired", "N"}}}},
       -1,
       "A",
       "B",
       "C"},
      {"empty allowExpired after a good one",
       {{"CERTIFICATE",
         {{"anyView", "Y"}, {"allowExpired", "N"}, {"allowExpired", ""}}}},
       -1,
       "A",
       "B",
       "C"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PolicyConfig config;
    // A new config is filled for each case, so no result leaks into the next. A, B and C can be
    // loaded only because Parse does not check values, and they differ from every value in the
    // table, which makes a kept value easy to tell from a newly read one.
    ASSERT_EQ(
        config.Parse(
            {{"CERTIFICATE",
              {{"anyView", "A"}, {"usePolicy", "B"}, {"allowExpired", "C"}}}}),
        0);
    EXPECT_EQ(config.Parse(c.sections), c.result);
    EXPECT_EQ(config.GetAnyView(), c.anyView);
    EXPECT_EQ(config.GetUsePolicy(), c.usePolicy);
    EXPECT_EQ(config.GetAllowExpired(), c.allowExpired);
  }
}

}  // namespace

namespace testing {
namespace {

namespace fs = std::filesystem;
using Records = std::vector<ConfigRecord>;

// Gives each test an initialized library whose policy path is already set to a file in the test's
// own folder. The file itself does not exist yet: a test either saves it through the export or
// writes it by hand at path.
class PolicyFileTest : public InitializedLibraryTest {
 protected:
  void SetUp() override {
    InitializedLibraryTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so without this check
    // the path call below would run on a library that failed to initialize.
    if (HasFatalFailure()) {
      return;
    }
    // Besides returning the path, the export creates the cfg folder. Tests that write straight to
    // path depend on that.
    path = Take(api.SetPolicyPath((folder + "cfg").c_str(), nullptr));
    ASSERT_EQ(path, folder + NativePath("cfg/policy.ini"));
  }

  // Records form one flat array, and counts says how many consecutive records belong to each
  // section: {3} is one section of three, {1, 1} is two sections of one. Only the number of
  // sections is passed on, not the number of records, so the counts must not add up to more than
  // records holds.
  uint32_t Save(const Records& records, std::vector<int32_t> counts) {
    return api.SavePolicyFile(
        records.data(), static_cast<int32_t>(counts.size()), counts.data());
  }

  std::string path;
};

// One section of three records, so it goes with the counts {3}. The empty usePolicy is deliberate:
// it is accepted, while an empty anyView or allowExpired would be refused.
const Records kUsualRecords = {{"CERTIFICATE", "anyView", "Y"},
                               {"CERTIFICATE", "usePolicy", ""},
                               {"CERTIFICATE", "allowExpired", "N"}};

TEST_F(PolicyFileTest, SaveThenLoadHandsTheValuesToTheEngine) {
  ASSERT_EQ(Save(kUsualRecords, {3}), 0u);
  ExpectCode(0);
  // A key with an empty value is still written as a line, and a blank line closes the section.
  EXPECT_EQ(ReadBytes(path),
            "[CERTIFICATE]\nanyView=Y\nusePolicy=\nallowExpired=N\n\n");
  // Linux: the owner alone may read it; Windows: it takes the permissions
  // of its folder.
  if (!kWindowsBuild) {
    EXPECT_EQ(fs::status(Utf8Path(path)).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
  }

  // Clearing the record here makes the count below cover this load alone.
  engine.ClearCalls();
  EXPECT_EQ(api.LoadPolicyFile(), 0u);
  ExpectCode(0);
  // Of the three values, anyView arrives as the third argument and usePolicy as the fourth.
  // allowExpired is not handed over in this call; it is used later, when the certificate dialog
  // opens.
  ASSERT_EQ(engine.CallCount(2), 1);
  // caIP, caCmpPort, anyPolicy, policies.
  EXPECT_EQ(engine.Args(2, 0),
            (std::vector<std::optional<std::string>>{"", "", "Y", ""}));
}

// Loading applies Parse's rules and not Validate's, so "maybe" reaches the Engine as it stands.
// The two failure codes tell the cases apart: 1106 when the file yields no key=value line, 1107
// when it has some but the required section or a required value is missing or empty.
TEST_F(PolicyFileTest, HandWrittenFilesAndWhatTheEngineReceives) {
  struct Case {
    const char* name;
    const char* file;
    uint32_t code;
    const char* anyPolicy = nullptr;  // when loaded
    const char* policies = nullptr;
  };
  const Case kCases[] = {
      {"any value loads", "[CERTIFICATE]\nanyView=maybe\nallowExpired=N\n", 0,
       "maybe", ""},
      {"policies pass through",
       "[CERTIFICATE]\nanyView=N\nusePolicy=1.2.410|1.2.3\nallowExpired=Y\n", 0,
       "N", "1.2.410|1.2.3"},
      {"no allowExpired", "[CERTIFICATE]\nanyView=Y\n", 1107},
      {"no CERTIFICATE section", "[OTHER]\nanyView=Y\nallowExpired=N\n", 1107},
      {"section in lower case", "[certificate]\nanyView=Y\nallowExpired=N\n",
       1107},
      {"key in lower case", "[CERTIFICATE]\nanyView=Y\nallowexpired=N\n", 1107},
      {"an empty value", "[CERTIFICATE]\nanyView=\nallowExpired=N\n", 1107},
      {"no key=value line at all", "[CERTIFICATE]\n", 1106},
      {"an empty file", "", 1106},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path, c.file);
    engine.ClearCalls();
    EXPECT_EQ(api.LoadPolicyFile(), c.code);
    ExpectCode(static_cast<int32_t>(c.code));
    // A refused file must stop before the Engine is called. The policy fields stay null in these
    // cases, so the argument comparison below has to be skipped.
    if (c.code != 0) {
      EXPECT_EQ(engine.CallCount(2), 0);
      continue;
    }
    ASSERT_EQ(engine.CallCount(2), 1);
    EXPECT_EQ(engine.Args(2, 0), (std::vector<std::optional<std::string>>{
                                     "", "", c.anyPolicy, c.policies}));
  }
}

// Three codes separate the reasons: 1050 for a null pointer, in the arguments or inside a record,
// 1109 for contents that break the validation rules or a section count below one, and 1108 for
// text the file format cannot carry. Written out, the value "a\nb=c" would become the line
// usePolicy=a followed by b=c, which reads back as an extra key.
TEST_F(PolicyFileTest, RefusedSavesLeaveTheFileAsItWas) {
  const std::string kBefore = "[CERTIFICATE]\nanyView=N\nallowExpired=N\n";
  const ConfigRecord kGood = {"CERTIFICATE", "anyView", "Y"};
  struct Case {
    const char* name;
    Records records;
    std::vector<int32_t> counts;
    uint32_t code;
  };
  const Case kCases[] = {
      {"anyView yes", {{"CERTIFICATE", "anyView", "yes"}}, {1}, 1109},
      {"allowExpired empty", {{"CERTIFICATE", "allowExpired", ""}}, {1}, 1109},
      {"a key twice in a section",
       {{"CERTIFICATE", "usePolicy", "a"}, {"CERTIFICATE", "usePolicy", "b"}},
       {2},
       1109},
      {"a null value", {{"CERTIFICATE", "usePolicy", nullptr}}, {1}, 1050},
      {"a null section name", {{nullptr, "usePolicy", "a"}}, {1}, 1050},
      // Text that would not read back as written.
      {"a line break in a value",
       {{"CERTIFICATE", "usePolicy", "a\nb=c"}},
       {1},
       1108},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The file is restored for each case, so a save that wrongly succeeds fails its own case and
    // not the ones after it.
    WriteBytes(path, kBefore);
    EXPECT_EQ(Save(c.records, c.counts), c.code);
    ExpectCode(static_cast<int32_t>(c.code));
    EXPECT_EQ(ReadBytes(path), kBefore);
  }
  const int32_t kOne = 1;
  WriteBytes(path, kBefore);
  // The record and its count are valid here, so 1109 can come only from the number of sections.
  // The two calls after the loop turn this round: the number is good and one pointer is null,
  // which gives 1050.
  for (int32_t sectionCount : {0, -1}) {
    SCOPED_TRACE(sectionCount);
    EXPECT_EQ(api.SavePolicyFile(&kGood, sectionCount, &kOne), 1109u);
    ExpectCode(1109);
  }
  EXPECT_EQ(api.SavePolicyFile(nullptr, 1, &kOne), 1050u);
  EXPECT_EQ(api.SavePolicyFile(&kGood, 1, nullptr), 1050u);
  EXPECT_EQ(ReadBytes(path), kBefore);
}

// The first count takes the record of A and the second that of B, so the key occurs once in each
// section. With the counts {2} both records would fall into one section, and the save would be
// refused as a duplicate.
TEST_F(PolicyFileTest, OneKeyInTwoSectionsIsAccepted) {
  const Records records = {{"A", "usePolicy", "a"}, {"B", "usePolicy", "b"}};
  EXPECT_EQ(Save(records, {1, 1}), 0u);
  ExpectCode(0);
}

// A save does not merge with what is on disk: sections absent from the records disappear.
TEST_F(PolicyFileTest, SaveReplacesTheWholeFile) {
  WriteBytes(path, "[OLD]\nk=v\n");
  ASSERT_EQ(Save(kUsualRecords, {3}), 0u);
  EXPECT_EQ(ReadBytes(path).find("OLD"), std::string::npos);
}

// The file's values are stored even though the Engine turns them down, so 1103 does not mean that
// nothing changed. The dialog shows it: the second argument it receives is the allowExpired value
// just read, "N".
TEST_F(PolicyFileTest, EngineRefusalKeepsTheLoadedValues) {
  WriteBytes(path, "[CERTIFICATE]\nanyView=Y\nallowExpired=N\n");
  const char* kRefusal = "{\"ERROR_CODE\":\"7\",\"ERROR_MESSAGE\":\"no\"}";
  engine.SetAnswer(2, kRefusal);
  // The Engine's refusal is printed to standard output behind the export's name, so the call runs
  // inside the capture and the exact line can be compared.
  std::string out =
      CaptureStdout([&] { EXPECT_EQ(api.LoadPolicyFile(), 1103u); });
  ExpectCode(1103);
  EXPECT_EQ(out, std::string("LoadPolicyFile : ") + kRefusal + "\n");
  // The dialog still gets the value from the file.
  dialog.SetChoice(nullptr);
  CaptureStdout([&] { EXPECT_EQ(api.LoadUserKeyCertDlg(), nullptr); });
  ASSERT_EQ(dialog.SelectCount(), 1);
  EXPECT_EQ(dialog.SelectArgs(0)[1], "N");
}

// With no answer set for either call there is no text to print, yet the line still appears, with
// nothing after the colon.
TEST_F(PolicyFileTest, EngineWithoutAnswerGives1103WithAnEmptyLine) {
  WriteBytes(path, "[CERTIFICATE]\nanyView=Y\nallowExpired=N\n");
  engine.SetAnswer(2, nullptr);
  engine.SetAnswer(67, nullptr);
  std::string out =
      CaptureStdout([&] { EXPECT_EQ(api.LoadPolicyFile(), 1103u); });
  EXPECT_EQ(out, "LoadPolicyFile : \n");
}

TEST_F(PolicyFileTest, PathExports) {
  struct Case {
    const char* name;
    // The optional keeps null and empty apart. For the folder both end in 1050, while a null
    // suffix is valid and gives plain policy.ini.
    std::optional<std::string> folderArg;  // nullopt: null
    std::optional<std::string> suffix;
    int32_t code;
    std::string result;
    bool posixOnly = false;  // bytes a Windows caller's charset cannot hold
  };
  // The longest suffix accepted is 63 bytes; the case that appends one more "s" makes 64 and gets
  // 1051.
  const std::string k63(63, 's');
  const std::string kSeparator = NativePath("/");
  const Case kCases[] = {
      {"no suffix", folder + "p", std::nullopt, 0,
       folder + NativePath("p/policy.ini")},
      // A "/" does not end a Windows folder: a backslash follows it there.
      {"a suffix", folder + "p/", "test", 0,
       folder + (kWindowsBuild ? "p/\\" : "p/") + "policy_test.ini"},
      {"63 bytes of suffix", folder + "p", k63, 0,
       folder + "p" + kSeparator + "policy_" + k63 + ".ini"},
      {"64 bytes of suffix", folder + "p", k63 + "s", 1051, ""},
      {"a folder in the suffix", folder + "p", "../x", 1051, ""},
      {"null folder", std::nullopt, "x", 1050, ""},
      {"empty folder", "", "x", 1050, ""},
      // On POSIX bytes outside ASCII, UTF-8 or not, come back as they went
      // in (Windows reads them in the caller's charset: see below).
      {"non-ASCII bytes", folder + "\xea\xb0\x80\xb0\xa1", "\xb0\xa1", 0,
       folder + "\xea\xb0\x80\xb0\xa1" + kSeparator + "policy_\xb0\xa1.ini",
       true},
      {"hangul", folder + "\xea\xb0\x80", "\xea\xb0\x80", 0,
       folder + "\xea\xb0\x80" + kSeparator + "policy_\xea\xb0\x80.ini", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.posixOnly && kWindowsBuild) {
      continue;
    }
    EXPECT_EQ(
        Take(api.SetPolicyPath(c.folderArg ? c.folderArg->c_str() : nullptr,
                               c.suffix ? c.suffix->c_str() : nullptr)),
        c.result);
    ExpectCode(c.code);
    if (c.code == 0) {
      // Cutting at the last separator leaves the folder, for example ".../p" from
      // ".../p/policy.ini". It must exist by now, although nothing has been saved: the export
      // makes it.
      std::string made = c.result.substr(0, c.result.rfind(kSeparator));
      EXPECT_TRUE(fs::is_directory(Utf8Path(made))) << made;
    }
  }
}

// A Korean application hands its folder over in its charset, CP949 unless
// it chose UTF-8, and takes the path back in its output charset. POSIX
// paths are bytes and pass unchanged whatever the charset.
TEST_F(PolicyFileTest, PathsInTheCallersCharset) {
  const std::string kHangulCp949 = "\xc7\xd1\xb1\xdb";         // 한글
  const std::string kHangulUtf8 = "\xed\x95\x9c\xea\xb8\x80";  // 한글
  const std::string kSuffixCp949 = "\xb0\xa1";                 // 가
  const std::string kSuffixUtf8 = "\xea\xb0\x80";              // 가
  const std::string kSeparator = NativePath("/");
  struct Case {
    const char* name;
    const char* inCharset;
    const char* outCharset;
    std::string folderArg;  // under folder
    // An empty suffix acts like a null one and gives policy.ini, as the "not UTF-8" case shows.
    std::string suffix;
    int32_t code;
    std::string result;  // under folder
    std::string onDisk;  // the file made, under folder, in UTF-8
  };
  auto file = [&](const std::string& dir, const std::string& suffix) {
    return dir + kSeparator + "policy_" + suffix + ".ini";
  };
  // The result and the file on disk can differ in encoding, and only on Windows. For "UTF-8 in,
  // CP949 out" the folder arrives as ED 95 9C EA B8 80; Windows makes the folder of that name but
  // returns C7 D1 B1 DB, while Linux uses and returns the bytes it was given.
  const Case kCases[] = {
      {"CP949 in and out, the default", "EUC-KR", "EUC-KR", kHangulCp949,
       kSuffixCp949, 0, file(kHangulCp949, kSuffixCp949),
       kWindowsBuild ? file(kHangulUtf8, kSuffixUtf8)
                     : file(kHangulCp949, kSuffixCp949)},
      {"UTF-8 in and out", "UTF-8", "UTF-8", kHangulUtf8, kSuffixUtf8, 0,
       file(kHangulUtf8, kSuffixUtf8), file(kHangulUtf8, kSuffixUtf8)},
      {"UTF-8 in, CP949 out", "UTF-8", "EUC-KR", kHangulUtf8, kSuffixUtf8, 0,
       kWindowsBuild ? file(kHangulCp949, kSuffixCp949)
                     : file(kHangulUtf8, kSuffixUtf8),
       file(kHangulUtf8, kSuffixUtf8)},
      {"CP949 in, UTF-8 out", "EUC-KR", "UTF-8", kHangulCp949, kSuffixCp949, 0,
       kWindowsBuild ? file(kHangulUtf8, kSuffixUtf8)
                     : file(kHangulCp949, kSuffixCp949),
       kWindowsBuild ? file(kHangulUtf8, kSuffixUtf8)
                     : file(kHangulCp949, kSuffixCp949)},
      // Bytes that are no text of the input charset name no Windows folder.
      {"not UTF-8", "UTF-8", "UTF-8", "x\xff", "", kWindowsBuild ? 1051 : 0,
       kWindowsBuild ? "" : "x\xff" + kSeparator + "policy.ini",
       "x\xff" + kSeparator + "policy.ini"},
      {"a suffix not UTF-8", "UTF-8", "UTF-8", "y", "\xb0",
       kWindowsBuild ? 1051 : 0, kWindowsBuild ? "" : file("y", "\xb0"),
       file("y", "\xb0")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The charsets must be set before the path call, which reads its arguments and writes its
    // result in them. The setting stays in force, so each case sets both.
    ASSERT_EQ(api.SetCharset(c.inCharset, c.outCharset), 0u);
    const std::string result = Take(
        api.SetPolicyPath((folder + c.folderArg).c_str(), c.suffix.c_str()));
    ExpectCode(c.code);
    if (c.code != 0) {
      EXPECT_EQ(result, "");
      continue;
    }
    EXPECT_EQ(result, folder + c.result);
    // The path export makes only the folder, so a save has to create the file before its name on
    // disk can be checked. The load afterwards shows that the stored path is found again, even
    // when the returned text is in another charset.
    ASSERT_EQ(Save(kUsualRecords, {3}), 0u);
    EXPECT_TRUE(fs::is_regular_file(Utf8Path(folder + c.onDisk))) << c.onDisk;
    EXPECT_EQ(api.LoadPolicyFile(), 0u);
  }
}

TEST_F(PolicyFileTest, DefaultPathsUnderTheHomeFolder) {
  // Moves the home folder under the test's own folder for as long as this object lives, so the
  // default paths do not lead to the real user's files.
  ScopedProfileFolder home(folder + "home");
  struct Case {
    int32_t index;
    const char* suffix;
    int32_t code;
    std::string result;
  };
  // The index picks one of two fixed locations, each with its own folder and file name stem; 2 and
  // -1 lie just outside the range and give 1051. The suffix joins the stem as in SetPolicyPath, so
  // "a" yields belvane_a.ini.
  const Case kCases[] = {
      {0, nullptr, 0,
       folder +
           NativePath("home/AppData/LocalLow/Tavlo/WendrelPyx/policy.ini")},
      {1, "a", 0,
       folder + NativePath("home/AppData/LocalLow/Belvane/belvane_a.ini")},
      {2, nullptr, 1051, ""},
      {-1, nullptr, 1051, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(Take(api.SetPolicyDefaultPath(c.index, c.suffix)), c.result);
    ExpectCode(c.code);
  }
  // The default file works like any other.
  ASSERT_EQ(Take(api.SetPolicyDefaultPath(0, nullptr)), kCases[0].result);
  // Index 0 was selected again just above because the last path the loop set successfully was that
  // of index 1. Without that call the save would go to the other file.
  ASSERT_EQ(Save(kUsualRecords, {3}), 0u);
  EXPECT_EQ(api.LoadPolicyFile(), 0u);
  EXPECT_TRUE(fs::is_regular_file(Utf8Path(kCases[0].result)));
}

TEST_F(PolicyFileTest, APathExportKeepsTheLoadedValues) {
  WriteBytes(path, "[CERTIFICATE]\nanyView=Y\nallowExpired=y\n");
  ASSERT_EQ(api.LoadPolicyFile(), 0u);
  // The empty suffix is accepted like null, and the new folder holds no policy.ini, which is what
  // makes the next load fail.
  ASSERT_FALSE(Take(api.SetPolicyPath((folder + "other").c_str(), "")).empty());
  // The new path has no file: the load fails, the values stay.
  EXPECT_EQ(api.LoadPolicyFile(), 1106u);
  dialog.SetChoice(nullptr);
  CaptureStdout([&] { EXPECT_EQ(api.LoadUserKeyCertDlg(), nullptr); });
  // The lower-case "y" arrives as the file spelled it, so the value is neither reset by the path
  // change or the failed load nor normalized on the way.
  EXPECT_EQ(dialog.SelectArgs(0)[1], "y");
}

using PolicyNoPathTest = InitializedLibraryTest;

// The missing path has no code of its own: the load reports the 1106 of a file without entries,
// and the save the 1108 of text it cannot write. The records and counts are valid, so 1108 does
// not come from them.
TEST_F(PolicyNoPathTest, NoPathYet) {
  EXPECT_EQ(api.LoadPolicyFile(), 1106u);
  ExpectCode(1106);
  EXPECT_EQ(api.SavePolicyFile(kUsualRecords.data(), 1,
                               std::vector<int32_t>{3}.data()),
            1108u);
  ExpectCode(1108);
}

class PolicyAfterFailedInitializeTest : public LibraryTest {
 protected:
  // Leaves the Engine out of the installed files, which is what makes Initialize fail with 1020.
  Layout layout() const override {
    return {EngineVariant::kMissing, DialogVariant::kFull};
  }
};

// A failed Initialize leaves the policy exports where they were before it was called: they report
// 1004, and the path export returns null.
TEST_F(PolicyAfterFailedInitializeTest, NoPolicyConfigurationYet) {
  CaptureStdout([&] { EXPECT_EQ(api.Initialize(), 1020u); });
  EXPECT_EQ(api.SetPolicyPath(folder.c_str(), nullptr), nullptr);
  ExpectCode(1004);
  EXPECT_EQ(api.LoadPolicyFile(), 1004u);
  ExpectCode(1004);
}

using PolicyBeforeInitializeTest = LibraryTest;

TEST_F(PolicyBeforeInitializeTest, EveryExportReports1004) {
  EXPECT_EQ(api.SetPolicyPath(folder.c_str(), nullptr), nullptr);
  ExpectCode(1004);
  EXPECT_EQ(api.SetPolicyDefaultPath(0, nullptr), nullptr);
  ExpectCode(1004);
  // Null pointers and a count of zero would give 1050 or 1109 on an initialized library. Getting
  // 1004 shows that the library's state is checked before the arguments.
  EXPECT_EQ(api.SavePolicyFile(nullptr, 0, nullptr), 1004u);
  ExpectCode(1004);
  EXPECT_EQ(api.LoadPolicyFile(), 1004u);
  ExpectCode(1004);
}

}  // namespace
}  // namespace testing
}  // namespace wendrel
