// Exports whose results cover the caller's bytes, and the key password: with
// the input code page UTF-8, a text that does not convert to the ANSI code
// page exactly is refused before the Engine, instead of being signed,
// verified, time-stamped or opened with "?" in its place.
#include <fstream>
#include <functional>
#include <string>

#include "support/library_fixture.h"

namespace wendrel::testing {
namespace {

// "똠방각하 😀" (U+1F600 has no CP949 form), "café", and an invalid byte.
const char* const kUnconvertible[] = {
    "\xeb\x98\xa0\xeb\xb0\xa9\xea\xb0\x81\xed\x95\x98 \xf0\x9f\x98\x80",
    "caf\xc3\xa9",
    "p\xffss",
};

struct ExportCase {
  const char* name;
  int ordinal;  // the Engine entry that must not be called
  int32_t code;
  // Calls the export with `text` in the place under test.
  std::function<void(const LibraryApi&, const char* text)> call;
};

const ExportCase kCases[] = {
    {"GenerateDigitalSignature text", 38, 1051,
     [](const LibraryApi& api, const char* t) {
       api.MEMFree(api.GenerateDigitalSignature("SHA256", t));
     }},
    {"VerifyDigitalSignature text", 39, 1051,
     [](const LibraryApi& api, const char* t) {
       api.VerifyDigitalSignature("SHA256", t, "U0lH");
     }},
    {"VerifyDigitalSignatureEx text", 40, 1051,
     [](const LibraryApi& api, const char* t) {
       api.VerifyDigitalSignatureEx("SHA256", t, "U0lH", "Q0VSVA==");
     }},
    {"GeneratePKCS7Signature text", 43, 1051,
     [](const LibraryApi& api, const char* t) {
       api.MEMFree(api.GeneratePKCS7Signature(t));
     }},
    {"GenerateTSA text", 203, 1051,
     [](const LibraryApi& api, const char* t) {
       api.MEMFree(api.GenerateTSA(t));
     }},
    {"LoadUserKeyCert password", 207, 1051,
     [](const LibraryApi& api, const char* t) {
       api.MEMFree(api.LoadUserKeyCert("QUJD", "S0VZ", "", "", t));
     }},
    // A path to read that does not convert names no file the Engine could
    // open; a path to write is an invalid argument.
    {"GenerateDigitalSignatureFile source", 41, 3203,
     [](const LibraryApi& api, const char* t) {
       api.MEMFree(api.GenerateDigitalSignatureFile("SHA256", "FALSE", t,
                                                    "out.sig"));
     }},
    {"GenerateDigitalSignatureFile output", 41, 1051,
     [](const LibraryApi& api, const char* t) {
       api.MEMFree(api.GenerateDigitalSignatureFile("SHA256", "FALSE",
                                                    "in.txt", t));
     }},
    {"VerifyDigitalSignatureFile source", 42, 3203,
     [](const LibraryApi& api, const char* t) {
       api.VerifyDigitalSignatureFile("SHA256", t, "in.sig");
     }},
    {"VerifyDigitalSignatureFile signature", 42, 3203,
     [](const LibraryApi& api, const char* t) {
       api.VerifyDigitalSignatureFile("SHA256", "in.txt", t);
     }},
};

class ExactTextTest : public InitializedLibraryTest {
 protected:
  void SetUp() override {
    InitializedLibraryTest::SetUp();
    if (HasFatalFailure()) {
      return;
    }
    LoadStubCert();
    std::string path = Take(api.SetTSAPath(folder.c_str(), nullptr));
    std::ofstream(path, std::ios::binary)
        << "[Server_Info]\nCount=1\nDefault=1\n[Server_1]\nName=t\n"
           "Url=http://tsa.example\nPort=80\nHashAlgo=SHA256\n";
    ASSERT_EQ(api.LoadTSAFile(), 0);
  }
};

TEST_F(ExactTextTest, UnconvertibleTextsAreRefusedBeforeTheEngine) {
  ASSERT_EQ(api.SetCharset("UTF-8", "UTF-8"), 0u);
  for (const ExportCase& c : kCases) {
    for (const char* text : kUnconvertible) {
      SCOPED_TRACE(std::string(c.name) + " / " + text);
      engine.ClearCalls();
      // An argument refusal, like the other 1051s: no diagnostic line.
      EXPECT_EQ(CaptureStdout([&] { c.call(api, text); }), "");
      ExpectCode(c.code);
      EXPECT_EQ(engine.CallCount(c.ordinal), 0);
    }
  }
}

TEST_F(ExactTextTest, KoreanTextsStillReachTheEngineInAnsi) {
  ASSERT_EQ(api.SetCharset("UTF-8", "UTF-8"), 0u);
  for (const ExportCase& c : kCases) {
    SCOPED_TRACE(c.name);
    engine.ClearCalls();
    c.call(api, "\xeb\x98\xa0 \xea\xb0\x80");  // "똠 가"
    EXPECT_EQ(engine.CallCount(c.ordinal), 1);
    bool found = false;
    for (const auto& arg : engine.Args(c.ordinal, 0)) {
      found = found || arg == "\x8c\x63 \xb0\xa1";
    }
    EXPECT_TRUE(found) << "the CP949 bytes were not passed on";
  }
}

TEST_F(ExactTextTest, EucKrCallersBytesPassAsTheyAre) {
  for (const ExportCase& c : kCases) {
    SCOPED_TRACE(c.name);
    engine.ClearCalls();
    c.call(api, "p\xffss");
    EXPECT_EQ(engine.CallCount(c.ordinal), 1);
  }
}

}  // namespace
}  // namespace wendrel::testing
