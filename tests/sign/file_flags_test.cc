// The beString flag of a file signature and the judging of verification
// and file signature answers.
#include "sign/file_flags.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "common/error_codes.h"
#include "sign/verdict.h"

namespace wendrel {
namespace {

TEST(FileFlagsTest, BeStringTable) {
  struct Case {
    const char* beString;
    bool needsOutputFileName;
    bool isFlag;
  };
  const Case kCases[] = {
      {"TRUE", false, true},
      {"true", false, true},
      {"FALSE", true, true},
      {"false", true, true},
      // Any leading part of "FALSE" or "false" asks for a file name too.
      {"", true, false},
      {"F", true, false},
      {"FA", true, false},
      {"FALS", true, false},
      {"f", true, false},
      {"fal", true, false},
      {"fals", true, false},
      // Mixed case is a leading part of neither.
      {"False", false, false},
      {"fALSE", false, false},
      {"Fa", false, false},
      {"True", false, false},
      // Longer than the flag, or with a blank.
      {"FALSEE", false, false},
      {"falsey", false, false},
      {"FALSE ", false, false},
      {" false", false, false},
      {"TRUE ", false, false},
      {"T", false, false},
      {"t", false, false},
      {"yes", false, false},
      {"0", false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.beString);
    EXPECT_EQ(NeedsOutputFileName(c.beString), c.needsOutputFileName);
    EXPECT_EQ(IsFlagText(c.beString), c.isFlag);
  }
}

TEST(VerdictTest, OnlyEmptyAndExactFalseRefuse) {
  struct Case {
    const char* verdict;
    bool refused;
  };
  const Case kCases[] = {
      {"", true},       {"false", true},   {"true", false}, {"FALSE", false},
      {"False", false}, {"false ", false}, {"0", false},    {"anything", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.verdict);
    EXPECT_EQ(IsRefusedVerdict(c.verdict), c.refused);
  }
}

TEST(VerdictTest, EngineFailureCodeKeepsMappedNumbers) {
  constexpr int32_t kFallback = 4242;
  struct Case {
    const char* answer;
    int32_t code;
  };
  const Case kCases[] = {
      {R"({"ERROR_CODE" : "368709632","ERROR_MESSAGE" : "no file"})",
       kFileAccessFailed},
      {R"({"ERROR_CODE":"368713728"})", kFileWriteFailed},
      {R"({"ERROR_CODE":"347156992"})", kValidateRevoked},
      // Numbers the library does not know, and no number at all.
      {R"({"ERROR_CODE" : "341901312","ERROR_MESSAGE" : "x"})", kFallback},
      {R"({"ERROR_CODE":"00000000"})", kFallback},
      {R"({"ERROR_CODE":"12345"})", kFallback},
      {R"({"verifySignatureFile":"false"})", kFallback},
      {"not json", kFallback},
      {nullptr, kFallback},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.answer != nullptr ? c.answer : "(null)");
    EXPECT_EQ(EngineFailureCode(c.answer, kFallback), c.code);
  }
}

}  // namespace
}  // namespace wendrel
