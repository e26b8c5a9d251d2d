/*
 * Checks JSON quoting from two sides: exact output for chosen texts, and a round trip through a
 * JsonCpp reader. The exact table catches needless escapes, which a reader would undo unnoticed.
 */
#include "base/json_quote.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>

namespace wendrel::base {
namespace {

TEST(JsonQuote, EscapesOnlyWhatJsonRequires) {
  struct Case {
    std::string text;
    std::string json;
  };
  // The explicit length 5 keeps the NUL and the x after it; built from the bare literal, the
  // string would end at "nul". Byte 0x7f stays raw because JSON demands escapes below 0x20 and for
  // the quote and backslash.
  const Case kCases[] = {
      {"", "\"\""},
      {"plain text", "\"plain text\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\dir", "\"C:\\\\dir\""},
      {"a\nb\rc\td", "\"a\\nb\\rc\\td\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\x01\x1f", "\"\\u0001\\u001f\""},
      {"\x7f", "\"\x7f\""},
      // CP949 bytes (\xc8\xab) and UTF-8 bytes pass as they are.
      {"\xc8\xab\xb1\xe6\xb5\xbf", "\"\xc8\xab\xb1\xe6\xb5\xbf\""},
      {"\xed\x99\x8d", "\"\xed\x99\x8d\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(JsonString(c.text), c.json);
    // Starting from a non-empty string shows that the append keeps what is already there.
    std::string appended = "{\"a\":";
    AppendJsonString(appended, c.text);
    EXPECT_EQ(appended, "{\"a\":" + c.json);
  }
}

// Every byte value in one text: a JSON reader gives the same bytes back.
TEST(JsonQuote, AReaderGetsEveryAsciiByteBack) {
  std::string text;
  for (int b = 0; b < 0x80; ++b) {
    text.push_back(static_cast<char>(b));
  }
  const std::string json = JsonString(text);
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  ASSERT_TRUE(reader->parse(json.data(), json.data() + json.size(), &value,
                            &errors))
      << errors;
  EXPECT_EQ(value.asString(), text);
}

}  // namespace
}  // namespace wendrel::base
