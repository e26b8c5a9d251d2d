// Where the diagnostic lines go: the host's WENDRELPYX_DIAGNOSTICS, read at
// Initialize, or standard output as always.
#include <gtest/gtest.h>

#include <string>

#include "common/diagnostic.h"
#include "support/library_fixture.h"
#include "support/test_platform.h"

namespace wendrel::testing {
namespace {

using platform::DiagnosticSink;

struct ParseCase {
  const char* setting;
  DiagnosticSink sink;
  intptr_t descriptor;
};

const ParseCase kParseCases[] = {
    {"", DiagnosticSink::kStandardOutput, -1},
    {"stdout", DiagnosticSink::kStandardOutput, -1},
    {"stderr", DiagnosticSink::kStandardError, -1},
    {"none", DiagnosticSink::kNone, -1},
    {"fd:0", DiagnosticSink::kDescriptor, 0},
    {"fd:7", DiagnosticSink::kDescriptor, 7},
    {"fd:2147483647", DiagnosticSink::kDescriptor, 2147483647},
    // Anything not exactly one of the forms leaves the lines where they
    // always were, rather than losing them somewhere unexpected.
    {"STDERR", DiagnosticSink::kStandardOutput, -1},
    {" none", DiagnosticSink::kStandardOutput, -1},
    {"none ", DiagnosticSink::kStandardOutput, -1},
    {"fd:", DiagnosticSink::kStandardOutput, -1},
    {"fd:-1", DiagnosticSink::kStandardOutput, -1},
    {"fd:+3", DiagnosticSink::kStandardOutput, -1},
    {"fd:3x", DiagnosticSink::kStandardOutput, -1},
    {"fd: 3", DiagnosticSink::kStandardOutput, -1},
    {"fd:99999999999999999999", DiagnosticSink::kStandardOutput, -1},
    {"file:/tmp/x", DiagnosticSink::kStandardOutput, -1},
};

TEST(DiagnosticTarget, SettingsParse) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(std::string("setting \"") + c.setting + "\"");
    platform::DiagnosticTarget target = ParseDiagnosticTarget(c.setting);
    EXPECT_EQ(target.sink, c.sink);
    if (c.sink == DiagnosticSink::kDescriptor) {
      EXPECT_EQ(target.descriptor, c.descriptor);
    }
  }
}

TEST(DiagnosticTarget, ADescriptorPastTheSystemsRangeIsRefused) {
  // Linux descriptors are ints; a Windows HANDLE value may be larger.
  platform::DiagnosticTarget target = ParseDiagnosticTarget("fd:2147483648");
  EXPECT_EQ(target.sink, kWindowsBuild ? DiagnosticSink::kDescriptor
                                       : DiagnosticSink::kStandardOutput);
}

class DiagnosticSettingTest : public LibraryTest {
 protected:
  void TearDown() override {
    SetDiagnosticSetting(nullptr);
    LibraryTest::TearDown();
  }

  // Initializes with the setting and returns what a failing signature call
  // writes to standard output.
  std::string FailureOnStandardOutput(const char* setting) {
    SetDiagnosticSetting(setting);
    EXPECT_EQ(api.Initialize(), 0u) << "code " << api.GetLastErrorCode();
    LoadStubCert();
    std::string out = CaptureStdout(
        [&] { EXPECT_EQ(api.GenerateDigitalSignature("", "hello"), nullptr); });
    ExpectCode(3101);
    return out;
  }
};

constexpr const char* kFailureLine =
    "GenerateDigitalSignature : {\"ERROR_CODE\" : \"341901312\","
    "\"ERROR_MESSAGE\" : \"[GenerateSignatureData] algorithm is empty.\"}\n";

TEST_F(DiagnosticSettingTest, UnsetOrStdoutKeepsTheLinesOnStandardOutput) {
  EXPECT_EQ(FailureOnStandardOutput(nullptr), kFailureLine);
  api.Destroy();
  EXPECT_EQ(FailureOnStandardOutput("stdout"), kFailureLine);
}

TEST_F(DiagnosticSettingTest, StderrAndNoneKeepStandardOutputForTheHost) {
  for (const char* setting : {"stderr", "none"}) {
    SCOPED_TRACE(setting);
    EXPECT_EQ(FailureOnStandardOutput(setting), "");
    api.Destroy();
  }
}

TEST_F(DiagnosticSettingTest, TheSettingIsReadAgainAtEachInitialize) {
  EXPECT_EQ(FailureOnStandardOutput("none"), "");
  api.Destroy();
  EXPECT_EQ(FailureOnStandardOutput(nullptr), kFailureLine);
}

}  // namespace
}  // namespace wendrel::testing
