// The length limit of the texts that are signed, verified or time-stamped.
// Texts of 1 GiB and more cannot be allocated here: they are one MiB mapped
// again and again (support/long_text.h, built on memfd and mmap).
#include <json/value.h>

#include <string>
#include <vector>

#include "bridge/canned_answers.h"
#include "support/bridge_fixture.h"
#include "support/long_text.h"
#include "wendrelPyx.h"

namespace wendrel::testing {
namespace {

using Wrapper = ResultPtr (qorModule::*)(const Json::Value&);

struct BoundedCase {
  const char* name;  // as the wrapper's messages name it
  Wrapper call;
  std::vector<std::string> members;  // all tested members, filled in
  const char* bounded;               // the member under the limit
};

const BoundedCase kCases[] = {
    {"GenerateSignatureData",
     &qorModule::GenerateSignatureData,
     {"certType", "sourceString", "algorithm", "certID"},
     "sourceString"},
    {"VerifySignatureData",
     &qorModule::VerifySignatureData,
     {"certType", "signatureString", "sourceString", "algorithm", "certID"},
     "sourceString"},
    {"VerifySignatureDataEx",
     &qorModule::VerifySignatureDataEx,
     {"certType", "signatureString", "sourceString", "algorithm", "certPem"},
     "sourceString"},
    {"GeneratePKCS7SignedData",
     &qorModule::GeneratePKCS7SignedData,
     {"certType", "sourceString", "certID"},
     "sourceString"},
    {"GenerateTimeStamp",
     &qorModule::GenerateTimeStamp,
     {"plainText", "Name", "Url"},
     "plainText"},
};

class TextLimitTest : public BridgeTest {};

// 4 GiB + 1 is also what JsonCpp's 32-bit length reads as 1 byte: a text
// that long was once converted and signed as its first byte.
TEST_F(TextLimitTest, SourceTextsLongerThanTheLimitAreRefused) {
  for (size_t length : {size_t{WENDRELPYX_MAX_TEXT_BYTES} + 1,
                        (size_t{1} << 32) + 1}) {
    LongText text(length);
    ASSERT_NE(text.c_str(), nullptr);
    for (int page : {kCodePageUtf8, kCodePageEucKr}) {
      bridge->inputCodePage = page;
      for (const BoundedCase& c : kCases) {
        SCOPED_TRACE(c.name + std::string(" / ") + std::to_string(length) +
                     " / " + std::to_string(page));
        engine.ClearCalls();
        Json::Value request(Json::objectValue);
        for (const std::string& member : c.members) {
          request[member] = "v-" + member;
        }
        request[c.bounded] = Json::StaticString(text.c_str());
        ResultPtr answer = ((*bridge).*(c.call))(request);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(std::string(answer.get()),
                  RefusedMemberAnswer(c.name, c.bounded, "is too long"));
        EXPECT_EQ(engine.TotalCalls(), 0);
      }
    }
  }
}

}  // namespace
}  // namespace wendrel::testing
