// Time-stamp requests: the members the Engine receives and the codes of its
// answers.
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/library_fixture.h"

namespace wendrel::testing {
namespace {

using Args = std::vector<std::optional<std::string>>;

// Runs each test on an initialised library, with the TSA list written by the test itself.
class GenerateTSATest : public InitializedLibraryTest {
 protected:
  // Writes the file, points the library at it and loads it.
  void LoadFile(const std::string& content) {
    // With a null file name the library picks tsa.ini in the folder given.
    std::string path = Take(api.SetTSAPath(folder.c_str(), nullptr));
    ASSERT_EQ(path, folder + "tsa.ini");
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the library reads it.
    std::ofstream(path, std::ios::binary) << content;
    ASSERT_EQ(api.LoadTSAFile(), 0) << "code " << api.GetLastErrorCode();
    // Call index 0 then means the first Engine call after loading.
    engine.ClearCalls();
  }
};

// Default is the number of a [Server_n] section, counted from 1.
const char kOneServer[] =
    "[Server_Info]\nCount=1\nDefault=1\n[Server_1]\nName=tsa1\nID=user\n"
    "Passwd=pw\nUrl=http://tsa.example\nPort=3318\nHashAlgo=SHA256\n";

// Ordinal 203 gets the text followed by name, ID, password, URL, port and hash algorithm. VFNS is
// the TimeStampResp member of the recording Engine's default answer.
TEST_F(GenerateTSATest, RequestMembersInOrderWithThePortAsText) {
  LoadFile(kOneServer);
  EXPECT_EQ(Take(api.GenerateTSA("hello")), "VFNS");
  ExpectCode(0);
  ASSERT_EQ(engine.CallCount(203), 1);
  EXPECT_EQ(engine.Args(203, 0),
            (Args{"hello", "tsa1", "user", "pw", "http://tsa.example", "3318",
                  "SHA256"}));
}

// Default=3 with two servers selects none, yet the request is still sent: each server text is
// empty, the port is "0", and the call succeeds.
TEST_F(GenerateTSATest, DefaultBeyondCountSendsEmptyTextsAndPortZero) {
  LoadFile(
      "[Server_Info]\nCount=2\nDefault=3\n[Server_1]\nName=a\nPort=1\n"
      "[Server_2]\nName=b\nPort=2\n");
  EXPECT_EQ(Take(api.GenerateTSA("hello")), "VFNS");
  EXPECT_EQ(engine.Args(203, 0), (Args{"hello", "", "", "", "", "0", ""}));
}

// With UTF-8 set as the charset, the three bytes of the plain text reach the Engine as two in
// CP949, while the server name keeps its six.
TEST_F(GenerateTSATest, OnlyThePlainTextIsConverted) {
  LoadFile(
      "[Server_Info]\nCount=1\nDefault=1\n[Server_1]\n"
      "Name=\xec\x84\x9c\xeb\xb2\x84\nPort=80\n");  // 서버
  ASSERT_EQ(api.SetCharset("UTF-8", "UTF-8"), 0u);
  EXPECT_EQ(Take(api.GenerateTSA("\xea\xb0\x80")), "VFNS");  // 가
  Args args = engine.Args(203, 0);
  ASSERT_EQ(args.size(), 7u);
  EXPECT_EQ(args[0], "\xb0\xa1");                  // in CP949
  EXPECT_EQ(args[1], "\xec\x84\x9c\xeb\xb2\x84");  // as the file gave it
}

// Four Engine numbers, 256 apart, map to 1507 through 1510. Another number, an empty response or
// an answer that isn't JSON gives 1502.
TEST_F(GenerateTSATest, EngineErrorsBecomeTheirCodes) {
  LoadFile(kOneServer);
  struct Case {
    const char* name;
    const char* answer;  // of ordinal 203; nullptr: none
    int32_t code;
  };
  const Case kCases[] = {
      {"connection", "{\"ERROR_CODE\":\"369037568\",\"ERROR_MESSAGE\":\"x\"}",
       1507},
      {"request", "{\"ERROR_CODE\":\"369037824\",\"ERROR_MESSAGE\":\"x\"}",
       1508},
      {"response", "{\"ERROR_CODE\":\"369038080\",\"ERROR_MESSAGE\":\"x\"}",
       1509},
      {"internal", "{\"ERROR_CODE\":\"369038336\",\"ERROR_MESSAGE\":\"x\"}",
       1510},
      {"an unmapped number",
       "{\"ERROR_CODE\":\"12345\",\"ERROR_MESSAGE\":\"x\"}", 1502},
      {"an empty response", "{\"TimeStampResp\":\"\"}", 1502},
      {"not JSON", "garbage", 1502},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    engine.SetAnswer(203, c.answer);
    // A failed request also prints the Engine's raw answer to standard output, so the whole line
    // is compared.
    std::string out =
        CaptureStdout([&] { EXPECT_EQ(api.GenerateTSA("hello"), nullptr); });
    ExpectCode(c.code);
    EXPECT_EQ(out, std::string("GenerateTSA : ") + c.answer + "\n");
  }
}

TEST_F(GenerateTSATest, NoAnswerAtAllGives1502) {
  LoadFile(kOneServer);
  engine.SetAnswer(203, nullptr);
  // Ordinal 67 answers with an error of its own by default, so it is silenced too, leaving no
  // error text from either entry.
  engine.SetAnswer(67, nullptr);
  std::string out =
      CaptureStdout([&] { EXPECT_EQ(api.GenerateTSA("hello"), nullptr); });
  ExpectCode(1502);
  EXPECT_EQ(out, "GenerateTSA : \n");
}

// The missing file is reported before the text is looked at: a good text gives 1006 here, and
// after loading, null and empty texts both give 1050. None of these refusals prints a line.
TEST_F(GenerateTSATest, RefusedBeforeTheEngine) {
  // The holder exists, but no file has been loaded.
  std::string out = CaptureStdout([&] {
    EXPECT_EQ(api.GenerateTSA("hello"), nullptr);
    ExpectCode(1006);
    LoadFile(kOneServer);
    EXPECT_EQ(api.GenerateTSA(nullptr), nullptr);
    ExpectCode(1050);
    EXPECT_EQ(api.GenerateTSA(""), nullptr);
    ExpectCode(1050);
  });
  EXPECT_EQ(engine.CallCount(203), 0);
  EXPECT_EQ(out, "");
}

using GenerateTSABeforeInitializeTest = LibraryTest;

// A null text would give 1050 on a library that is ready; 1001 shows that initialisation is
// checked before the argument.
TEST_F(GenerateTSABeforeInitializeTest, TheBridgeIsCheckedFirst) {
  EXPECT_EQ(api.GenerateTSA(nullptr), nullptr);
  ExpectCode(1001);
}

class GenerateTSAAfterFailedInitializeTest : public LibraryTest {
 protected:
  // Leaving out the Dialog library makes Initialize fail with 1021.
  Layout layout() const override {
    return {EngineVariant::kFull, DialogVariant::kMissing};
  }
};

// After the failed Initialize the code is 1006, not the 1001 of a library never initialised.
// LoadTSAFile returns the same code directly.
TEST_F(GenerateTSAAfterFailedInitializeTest, NoHolderGives1006) {
  CaptureStdout([&] { EXPECT_EQ(api.Initialize(), 1021u); });
  EXPECT_EQ(api.GenerateTSA("hello"), nullptr);
  ExpectCode(1006);
  EXPECT_EQ(api.LoadTSAFile(), 1006);
}

}  // namespace
}  // namespace wendrel::testing
