/*
 * Checks how the JSON answer of a certificate listing becomes a CertList, and how text is made fit
 * to print. ParseCertList is tried on one full entry, then on a table of good and failed answers
 * that compares ok, the entry count and a piece of the error text. Printable is tried on strings
 * with and without control bytes.
 */
#include <gtest/gtest.h>

#include "cert_entry.h"

namespace tavlo {
namespace {

TEST(ParseCertList, ReadsEveryMember) {
  // Each value is different, so a parser that mixes up two members fails here. The expired member
  // arrives as the text "true" and has to come out as a bool.
  const CertList list = ParseCertList(
      R"({"certificates":[{"subject":"CN=Hong","issuer":"CN=CA",)"
      R"("policy":"1.2.410.200005.1.1.1","policyName":"개인","validFrom":"a",)"
      R"("validTo":"b","expired":"true","certPath":"/c","keyPath":"/k"}]})");
  ASSERT_TRUE(list.ok) << list.error;
  ASSERT_EQ(list.entries.size(), 1u);
  const CertEntry& e = list.entries[0];
  EXPECT_EQ(e.subject, "CN=Hong");
  EXPECT_EQ(e.issuer, "CN=CA");
  EXPECT_EQ(e.policy, "1.2.410.200005.1.1.1");
  EXPECT_EQ(e.policyName, "개인");
  EXPECT_EQ(e.validFrom, "a");
  EXPECT_EQ(e.validTo, "b");
  EXPECT_TRUE(e.expired);
  EXPECT_EQ(e.certPath, "/c");
  EXPECT_EQ(e.keyPath, "/k");
}

TEST(ParseCertList, Outcomes) {
  struct Case {
    const char* name;
    const char* answer;
    bool ok;
    std::size_t count;
    const char* errorPart;
  };
  // An entry lacking its key path is dropped while the list stays ok, so a list can be ok and
  // still hold nothing.
  static const Case kTests[] = {
      {"null answer", nullptr, false, 0, "no answer"},
      {"empty answer", "", false, 0, "no answer"},
      {"not json", "abc", false, 0, "not readable"},
      {"not an object", "[1,2]", false, 0, "not readable"},
      {"error answer",
       R"({"ERROR_CODE":"00000000","ERROR_MESSAGE":"QorModule - Get a handle to the DLL module.., Fail."})",
       false, 0, "QorModule - Get a handle"},
      {"error without message", R"({"ERROR_CODE":"12"})", false, 0, "error 12"},
      {"no list", R"({"other":1})", false, 0, "no certificate list"},
      {"empty list", R"({"certificates":[]})", true, 0, ""},
      {"entry without key path",
       R"({"certificates":[{"subject":"x","certPath":"/c"}]})", true, 0, ""},
      {"non-object entries skipped",
       R"({"certificates":[1,"x",{"certPath":"/c","keyPath":"/k"}]})", true, 1,
       ""},
      {"expired false",
       R"({"certificates":[{"certPath":"/c","keyPath":"/k","expired":"false"}]})",
       true, 1, ""},
  };
  for (const Case& c : kTests) {
    SCOPED_TRACE(c.name);
    const CertList list = ParseCertList(c.answer);
    EXPECT_EQ(list.ok, c.ok);
    EXPECT_EQ(list.entries.size(), c.count);
    // An empty errorPart is found at position 0 of any string, so the rows that succeed demand
    // nothing of the error text.
    EXPECT_NE(list.error.find(c.errorPart), std::string::npos) << list.error;
    for (const CertEntry& e : list.entries) {
      EXPECT_FALSE(e.expired);
    }
  }
}

TEST(Printable, ReplacesControlBytes) {
  struct Case {
    std::string in;
    std::string out;
  };
  // U+009B takes two bytes, C2 9B, yet becomes a single question mark. Its literal is split
  // because a hex escape runs on through every hex digit and would swallow the 31 of "31m".
  const Case kTests[] = {
      {"CN=Hong", "CN=Hong"},
      {"", ""},
      {"홍길동", "홍길동"},
      {"a\x1b[2Jb", "a?[2Jb"},
      {"tab\there\nnl", "tab?here?nl"},
      {"del\x7f", "del?"},
      {"c1\xc2\x9b"
       "31m",
       "c1?31m"},                        // U+009B, the 8-bit CSI
      {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},  // U+00A0 stays
  };
  for (const Case& c : kTests) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Printable(c.in), c.out);
  }
}

}  // namespace
}  // namespace tavlo
