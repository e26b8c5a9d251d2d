// Answer buffers, error answers and the last failure, and the small codecs
// every entry relies on.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "certificates/armour.h"
#include "core/answer.h"
#include "core/base64.h"
#include "core/core.h"
#include "core/json_writer.h"
#include "core/settings.h"
#include "engine_test_support.h"
#include "entries/entries.h"
#include "system/path_encoding.h"

namespace qor {
namespace {

using test::ErrorCode;
using test::Member;
using test::ParseAnswer;

TEST(Answers, ErrorAnswerIsJsonWithDecimalCodeAndEscapedMessage) {
  // The message is UTF-8 inside the Engine (홍) and leaves in CP949, as
  // the library reads these answers.
  const char* a = ErrorAnswer(0x15FA1000, "path \"C:\\x\"\n\x01 \xED\x99\x8D");
  EXPECT_EQ(std::string(a),
            "{\"ERROR_CODE\":\"368709632\",\"ERROR_MESSAGE\":\"path "
            "\\\"C:\\\\x\\\"\\n\\u0001 \xC8\xAB\"}");
  EXPECT_EQ(Member(a, "ERROR_MESSAGE"), "path \"C:\\x\"\n\x01 \xC8\xAB");
  // Entries that answer in UTF-8 keep it.
  Utf8AnswerScope utf8;
  EXPECT_EQ(Member(ErrorAnswer(1, "\xED\x99\x8D"), "ERROR_MESSAGE"),
            "\xED\x99\x8D");
}

TEST(Answers, SuccessAnswerHasOneMember) {
  EXPECT_STREQ(SuccessAnswer("initCert", "true"), "{\"initCert\":\"true\"}");
}

TEST(Answers, HighBytesPassUnchangedForAnsiAnswers) {
  // CP949 bytes that are not UTF-8 must reach the library as they are.
  const std::string cp949 = "\xC8\xAB\xB1\xE6\xB5\xBF";
  EXPECT_EQ(std::string(SuccessAnswer("m", cp949)),
            "{\"m\":\"" + cp949 + "\"}");
}

TEST(Answers, Base64OfPiecesIsTheBase64OfTheirConcatenation) {
  // Every split of a few lengths into three pieces, empty ones included:
  // groups of three that span pieces are where a fault would show.
  for (std::size_t total : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 11u}) {
    std::string whole;
    for (std::size_t i = 0; i < total; ++i) {
      whole.push_back(static_cast<char>(0xF0 + i * 37));
    }
    const std::string expected =
        "{\"m\":\"" + Base64Encode(ByteView(whole)) + "\"}";
    const auto* bytes = reinterpret_cast<const unsigned char*>(whole.data());
    for (std::size_t i = 0; i <= total; ++i) {
      for (std::size_t j = i; j <= total; ++j) {
        EXPECT_EQ(std::string(SuccessAnswerBase64(
                      "m", {ByteView(bytes, i), ByteView(bytes + i, j - i),
                            ByteView(bytes + j, total - j)})),
                  expected)
            << total << " split at " << i << ", " << j;
      }
    }
  }
}

TEST(Answers, AnswerStaysValidUntilTheNextCallOnTheSameThread) {
  const char* mine = SuccessAnswer("a", "main thread");
  std::thread other([] {
    for (int i = 0; i < 100; ++i) {
      SuccessAnswer("b", std::string(1000, 'x'));
    }
  });
  other.join();
  EXPECT_STREQ(mine, "{\"a\":\"main thread\"}");
}

TEST(Answers, LastFailureIsPerThreadAndReportedByOrdinal67) {
  RecordFailure(err::kWrongPassword, "wrong here");
  std::thread other([] {
    const char* a = ordinal_67();
    EXPECT_EQ(ErrorCode(a), err::kNoFailureRecorded) << a;
    ErrorAnswer(err::kKeyMismatch, "other thread");
  });
  other.join();
  const char* a = ordinal_67();
  EXPECT_EQ(ErrorCode(a), err::kWrongPassword) << a;
  EXPECT_EQ(Member(a, "ERROR_MESSAGE"), "wrong here");
}

TEST(Answers, Ordinal67ReportsItsOwnMessageWhenReplayingIt) {
  ErrorAnswer(err::kSignFailed, "replayed");
  ordinal_67();
  EXPECT_EQ(Member(ordinal_67(), "ERROR_MESSAGE"), "replayed");
}

TEST(Answers, ExceptionsBecomeErrorAnswers) {
  const char* a =
      Guarded([]() -> const char* { throw std::runtime_error("boom"); });
  EXPECT_EQ(ErrorCode(a), err::kInternal);
  EXPECT_EQ(GuardedOrNull([]() -> const char* { throw std::bad_alloc(); }),
            nullptr);
  EXPECT_EQ(ErrorCode(ordinal_67()), err::kInternal);
}

TEST(Json, ObjectKeepsInsertionOrder) {
  EXPECT_EQ(JsonObject().Add("z", "1").AddRaw("a", "[]").Add("m", "").Finish(),
            "{\"z\":\"1\",\"a\":[],\"m\":\"\"}");
}

TEST(Base64, Codec) {
  struct Case {
    const char* text;
    bool ok;
    const char* bytes;
  };
  const Case kCases[] = {
      {"", true, ""},
      {"Zg==", true, "f"},
      {"Zm8=", true, "fo"},
      {"Zm9v", true, "foo"},
      {"Zm9vYg", true, "foob"},          // padding is optional
      {"Zm9v\r\nYmFy", true, "foobar"},  // line breaks are skipped
      {" Zm 9v ", true, "foo"},
      {"Zm9v=", false, ""},  // padding where none belongs
      {"Zg=a", false, ""},   // data after padding
      {"Z", false, ""},      // a dangling character
      {"Zm9v!", false, ""},
      {"Zm9v-_", false, ""},  // the URL alphabet is not accepted
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const auto decoded = Base64Decode(c.text);
    ASSERT_EQ(decoded.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.bytes);
    }
  }
  for (int n = 0; n < 70; ++n) {
    std::string bytes;
    for (int i = 0; i < n; ++i) {
      bytes.push_back(static_cast<char>(i * 37 + 11));
    }
    const std::string text = Base64Encode(ByteView(std::string_view(bytes)));
    EXPECT_EQ(text, test::Base64(bytes)) << n;
    const auto back = Base64Decode(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::string(back->begin(), back->end()), bytes);
  }
}

TEST(Armour, MarkersAreRemovedWithOrWithoutLineBreaks) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case kCases[] = {
      {"Zm9v", true},
      {"-----BEGIN ENCRYPTED PRIVATE KEY-----Zm9v-----END ENCRYPTED PRIVATE "
       "KEY-----",
       true},
      {"-----BEGIN PRIVATE KEY-----\r\nZm9v\r\n-----END PRIVATE KEY-----\r\n",
       true},
      {"-----BEGIN X-----Zm9v", true},
      {"-----BEGIN", false},
      {"-----Zm9v-----", false},
      {"-----BEGIN X-----Proc-Type: 4,ENCRYPTED\nZm9v-----END X-----", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    Bytes out;
    ASSERT_EQ(DecodeArmoured(c.text, out), c.ok);
    if (c.ok) {
      EXPECT_EQ(std::string(out.begin(), out.end()), "foo");
    }
  }
}

TEST(Armour, DerFilesAreTakenAsTheyAre) {
  const std::string der("\x30\x82\x01\x00\x02\x01", 6);
  Bytes out;
  ASSERT_TRUE(DecodeDerOrText(ByteView(std::string_view(der)), out));
  EXPECT_EQ(std::string(out.begin(), out.end()), der);
  ASSERT_TRUE(DecodeDerOrText(ByteView(std::string_view("Zm9v\n")), out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "foo");
}

TEST(PolicyFilter, AnyPolicyAndLists) {
  const std::vector<std::string> cert = {"1.2.410.200004.5.2.1.2",
                                         "2.5.29.32.0"};
  struct Case {
    const char* anyPolicy;
    const char* policies;
    bool accepted;
  };
  const Case kCases[] = {
      {"Y", "", true},
      {"y", "9.9", true},
      {"N", "", false},
      {"n", "1.2.410.200004.5.2.1.2", true},
      {"N", "1.1|1.2.410.200004.5.2.1.2", true},
      {"N", "1.1, 2.5.29.32.0", true},
      {"N", " 1.1 1.2 ", false},
      {"N", "1.2.410.200004.5.2.1", false},  // no prefix matching
      {"maybe", "1.1", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.anyPolicy) + " / " + c.policies);
    EXPECT_EQ(PolicyFilter::Make(c.anyPolicy, c.policies).Accepts(cert),
              c.accepted);
  }
}

TEST(PathEncoding, Cp949IsConvertedAndOtherBytesKept) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case kCases[] = {
      {"/tmp/plain.txt", "/tmp/plain.txt"},
      // 서명 in CP949 becomes UTF-8.
      {"/tmp/\xBC\xAD\xB8\xED.txt", "/tmp/\xEC\x84\x9C\xEB\xAA\x85.txt"},
      // 0xFF is no CP949 byte: the path is used as given.
      {"/tmp/\xFF.txt", "/tmp/\xFF.txt"},
      // A truncated double-byte character.
      {"/tmp/\xBC", "/tmp/\xBC"},
      {"", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(AnsiPathToFileSystem(c.in), c.out);
  }
}

TEST(Settings, Ordinal204SwitchesAndRefusesOtherTexts) {
  struct Case {
    const char* value;
    const char* answer;  // null: an error answer
    bool allowedAfter;
  };
  const Case kCases[] = {
      {"N", "N", false},        {"Y", "Y", true},  {"yes", nullptr, true},
      {"n", "N", false},        {"y", "Y", true},  {"", nullptr, true},
      {nullptr, nullptr, true}, {"N", "N", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value == nullptr ? "(null)" : c.value);
    const char* a = ordinal_204(c.value);
    if (c.answer != nullptr) {
      EXPECT_EQ(Member(a, "allowExpiredCert"), c.answer) << a;
    } else {
      EXPECT_EQ(ErrorCode(a), err::kInvalidSetting) << a;
    }
    EXPECT_EQ(ExpiredCertsAllowed(), c.allowedAfter);
  }
}

TEST(Settings, Ordinals2And3StoreTheirTexts) {
  EXPECT_EQ(
      Member(ordinal_2("10.0.0.1", "829", "N", "1.2|1.3"), "setCommonInfo"),
      "true");
  const auto info = GetCommonInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->caIP, "10.0.0.1");
  EXPECT_EQ(info->caCmpPort, "829");
  EXPECT_EQ(info->anyPolicy, "N");
  EXPECT_EQ(info->policies, "1.2|1.3");
  EXPECT_TRUE(
      ParseAnswer(ordinal_3("LOCALE", "", "", "", "", "", "", "", "", "", "KR"))
          .isObject());
  EXPECT_EQ(GetLocale(), "KR");
  EXPECT_EQ(
      ErrorCode(ordinal_3("COLOUR", "", "", "", "", "", "", "", "", "", "KR")),
      err::kUnknownEnvironmentKey);
}

}  // namespace
}  // namespace qor
