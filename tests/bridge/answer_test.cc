// Reading members and Engine error numbers out of answers.
#include "bridge/answer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "bridge/flat_answer.h"
#include "common/error_codes.h"

namespace wendrel {
namespace {

TEST(GetAnswerValueTest, Table) {
  struct Case {
    const char* answer;
    const char* member;
    const char* expected;
  };
  const Case kCases[] = {
      {R"({"validateCert" : "true"})", "validateCert", "true"},
      // Member names are exact.
      {R"({"validateCert" : "true"})", "ValidateCert", ""},
      {R"({"ERROR_CODE" : "341901312","ERROR_MESSAGE" : "[GenerateSignatureData] certID is empty."})",
       "generateSignatureData", ""},
      {R"({"ERROR_CODE" : "341901312","ERROR_MESSAGE" : "x"})", "ERROR_CODE",
       "341901312"},
      {"abc", "abc", ""},
      {"", "a", ""},
      {R"({"a": true})", "a", "true"},
      {R"({"a": false})", "a", "false"},
      {R"({"a": null})", "a", ""},
      // No text form: never taken for a yes.
      {R"({"a": 0})", "a", ""},
      {R"({"a": 1.5})", "a", ""},
      {R"({"a": ["x"]})", "a", ""},
      {R"({"a": {"b": "c"}})", "a", ""},
      // A root that is not an object.
      {R"(["a"])", "a", ""},
      {R"("a")", "a", ""},
      // Comments are allowed, escapes decoded, raw bytes kept.
      {"/* note */ {\"a\": \"b\"} // end", "a", "b"},
      {R"({"a": "x\"y\\z\u00e9"})", "a", "x\"y\\z\xc3\xa9"},
      {"{\"a\": \"\xb0\xa1\"}", "a", "\xb0\xa1"},
      // Truncated JSON.
      {R"({"a": "b")", "a", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(GetAnswerValue(c.answer, c.member), c.expected);
  }
}

TEST(GetAnswerValueTest, NullAnswerAndDeepNesting) {
  EXPECT_EQ(GetAnswerValue(nullptr, "a"), "");
  // Deeply nested input must not exhaust the stack.
  std::string deep(100000, '[');
  EXPECT_EQ(GetAnswerValue(deep.c_str(), "a"), "");
  std::string deepObject;
  for (int i = 0; i < 50000; ++i) {
    deepObject += "{\"a\":";
  }
  EXPECT_EQ(GetAnswerValue(deepObject.c_str(), "a"), "");
}

TEST(GetEngineErrorCodeTest, Table) {
  struct Case {
    const char* answer;
    int32_t expected;
  };
  const Case kCases[] = {
      {R"({"ERROR_CODE":"368709632"})", kFileAccessFailed},
      {R"({"ERROR_CODE":"368713728"})", kFileWriteFailed},
      {R"({"ERROR_CODE":"00000000"})", kUnmappedEngineError},
      {R"({"ERROR_MESSAGE":"x"})", kUnmappedEngineError},
      {R"({"ERROR_CODE":""})", kUnmappedEngineError},
      // Text after the digits does not matter; leading blanks and a sign do
      // not stop the number.
      {R"({"ERROR_CODE":"347156992 revoked"})", kValidateRevoked},
      {R"({"ERROR_CODE":"  +347156992"})", kValidateRevoked},
      {R"({"ERROR_CODE":"abc"})", kUnmappedEngineError},
      {R"({"ERROR_CODE":"99999999999"})", kUnmappedEngineError},
      {R"({"ERROR_CODE":"-2147483649"})", kUnmappedEngineError},
      {R"({"ERROR_CODE":347156992})", kUnmappedEngineError},
      {"not json", kUnmappedEngineError},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(GetEngineErrorCode(c.answer), c.expected);
  }
  EXPECT_EQ(GetEngineErrorCode(nullptr), kUnmappedEngineError);
}

TEST(MapEngineErrorTest, Table) {
  const std::pair<int32_t, int32_t> kCases[] = {
      {347149056, 1402}, {347156480, 1403}, {347152640, 1404},
      {347152896, 1405}, {347156992, 1406}, {347145216, 1407},
      {347145728, 1408}, {369037568, 1507}, {369037824, 1508},
      {369038080, 1509}, {369038336, 1510}, {368709632, 3203},
      {368713728, 3204}, {341901312, 9000}, {357236736, 9000},
      {0, 9000},         {-1, 9000},        {347156993, 9000},
  };
  for (auto [number, code] : kCases) {
    SCOPED_TRACE(number);
    EXPECT_EQ(MapEngineError(number), code);
  }
}

}  // namespace
}  // namespace wendrel

namespace wendrel {
namespace {

// The fast reading of flat answers must give exactly what the JSON library
// gives, for the texts it takes and for those it leaves to the library.
TEST(GetAnswerValueTest, FlatReadingAgreesWithTheJsonLibrary) {
  const char* kAnswers[] = {
      R"({"a":"1","b":"2"})",
      R"(  { "a" : "1" ,  "b":"2" }  )",
      "{\n\t\"a\"\r\n:\"x y\"}",
      R"({"a":"1","a":"2"})",  // the later member wins
      R"({})",
      R"({"a":""})",
      R"({"":"empty name"})",
      "{\"a\":\"\xb0\xa1\xff\"}",
      R"({"a":"1",})",         // trailing comma: the library decides
      R"({"a":"1"} trailing)",
      R"({"a":"1"}})",
      R"({"a":"x\"y"})",
      R"({"a":"\u0041"})",
      "{\"a\":\"tab\there\"}",
      R"({"a":1,"b":"2"})",
      R"({"a":"1" /* c */})",
      R"({"a" "1"})",
      R"({"a":"1")",
      R"({"a":"1)",
      R"({a:"1"})",
      R"(["a","1"])",
      "",
      "   ",
      R"({"a":"1"}
)",
  };
  for (const char* answer : kAnswers) {
    for (const char* member : {"a", "b", ""}) {
      SCOPED_TRACE(std::string(answer) + " / " + member);
      EXPECT_EQ(GetAnswerValue(answer, member),
                GetAnswerValueParsed(answer, member));
    }
  }
}

// The fast reading must really take the answers it exists for: were it to
// decline them, every answer would fall back to the JSON library and all the
// agreement tests above would still pass.
TEST(FlatAnswerTest, TakesTheEnginesFlatAnswers) {
  struct Case {
    const char* answer;
    const char* member;
    const char* value;
  };
  const Case kCases[] = {
      {R"({"generateSignatureData":"QUJD+/=="})", "generateSignatureData",
       "QUJD+/=="},
      {R"({"ERROR_CODE":"368709632","ERROR_MESSAGE":"cannot read"})",
       "ERROR_MESSAGE", "cannot read"},
      {"{\"userDN\":\"cn=\xc8\xab\xb1\xe6\xb5\xbf,c=KR\",\"serial\":"
       "\"4660\"}",
       "userDN", "cn=\xc8\xab\xb1\xe6\xb5\xbf,c=KR"},
      {" { \"isLoadedCert\" : \"true\" } ", "isLoadedCert", "true"},
      {R"({"a":"1","b":"2"})", "c", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.answer);
    std::vector<FlatMember> members;
    EXPECT_TRUE(ScanFlatAnswer(c.answer, &members));
    ParsedAnswer parsed(c.answer);
    const std::optional<std::string_view> view = parsed.View(c.member);
    ASSERT_TRUE(view.has_value()) << "left to the JSON library";
    EXPECT_EQ(*view, c.value);
  }
  // And it leaves what is not flat to the library.
  for (const char* other : {R"({"a":"x\"y"})", R"({"a":1})", R"({"a":{}})"}) {
    SCOPED_TRACE(other);
    std::vector<FlatMember> members;
    EXPECT_FALSE(ScanFlatAnswer(other, &members));
    EXPECT_FALSE(ParsedAnswer(other).View("a").has_value());
  }
}

TEST(GetAnswerValueTest, FlatReadingAgreesOnGeneratedAnswers) {
  // Answers put together from pieces that often make valid flat objects and
  // often nearly valid ones.
  const char* kPieces[] = {"{", "}", "\"a\"", "\"b\"", ":", ",", " ",
                           "\"v\"", "\"\"", "\\", "\"", "1", "\n", "x"};
  unsigned seed = 12345;
  for (int round = 0; round < 20000; ++round) {
    std::string answer;
    int length = 1 + static_cast<int>(seed % 12);
    for (int i = 0; i < length; ++i) {
      seed = seed * 1103515245 + 12345;
      answer += kPieces[(seed >> 16) % (sizeof kPieces / sizeof *kPieces)];
    }
    for (const char* member : {"a", "b"}) {
      ASSERT_EQ(GetAnswerValue(answer.c_str(), member),
                GetAnswerValueParsed(answer.c_str(), member))
          << answer << " / " << member;
    }
    // The reading of a NUL-terminated answer finds its end on the way; the
    // measured one is told it. Both must take and give the same.
    std::vector<FlatMember> measured;
    std::vector<FlatMember> terminated;
    const bool measuredFlat =
        ScanFlatAnswer(std::string_view(answer), &measured);
    ASSERT_EQ(ScanFlatAnswer(answer.c_str(), &terminated), measuredFlat)
        << answer;
    ASSERT_EQ(terminated.size(), measured.size()) << answer;
    for (size_t i = 0; i < measured.size(); ++i) {
      EXPECT_EQ(terminated[i].name, measured[i].name) << answer;
      EXPECT_EQ(terminated[i].value, measured[i].value) << answer;
    }
  }
}

// Answers of megabytes are read a stretch at a time: a value or an end that
// lies across a stretch's end must read as any other.
TEST(FlatAnswerTest, LongValuesReadAcrossTheStretches) {
  for (size_t length :
       {16380u, 16382u, 16383u, 16384u, 16385u, 32768u, 100000u}) {
    SCOPED_TRACE(length);
    const std::string value(length, 'Q');
    const std::string whole = "{\"data\":\"" + value + "\"}";
    std::vector<FlatMember> members;
    ASSERT_TRUE(ScanFlatAnswer(whole.c_str(), &members));
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].value, value);
    EXPECT_EQ(members[0].value.data(), whole.data() + 9);
    // Cut anywhere near the end (the NUL then ends the text early), or
    // with a byte a plain string cannot hold at the stretch's end: not flat.
    for (size_t cut :
         {whole.size() - 1, whole.size() - 2, size_t{16384}, size_t{16383}}) {
      if (cut >= whole.size()) {
        continue;
      }
      std::string broken = whole;
      broken[cut] = '\0';
      EXPECT_FALSE(ScanFlatAnswer(broken.c_str(), &members)) << cut;
      broken[cut] = '\\';
      EXPECT_FALSE(ScanFlatAnswer(broken.c_str(), &members)) << cut;
    }
    // Blanks after the object, and nothing else, may follow.
    EXPECT_TRUE(ScanFlatAnswer((whole + " \n").c_str(), &members));
    EXPECT_FALSE(ScanFlatAnswer((whole + " x").c_str(), &members));
  }
}

}  // namespace
}  // namespace wendrel
