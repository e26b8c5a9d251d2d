/*
 * Feeds ParseCertListing JSON answers built inside the tests and compares the CertListing it
 * returns: status, certificates, folders and the count hidden by policy. The outcome and
 * hidden-count tests run from tables, where SCOPED_TRACE names the failing row. PathlessEntries
 * decides whether an entry without both path texts is dropped or kept, so a test that counts
 * entries has to choose it with care. Where entries are indexed, status and size are asserted
 * first, so a wrong parse ends the test instead of reading beyond the vector.
 */
#include "base/cert_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wendrel::base {
namespace {

// One whole entry without the list around it, so that a test can splice it in after other entries.
// It has both paths as texts, so it stays in the listing under either PathlessEntries choice.
constexpr char kFullEntry[] =
    R"({"subject":"CN=Hong","issuer":"CN=CA","policy":"1.2.410.200005.1.1.1",)"
    R"("policyName":"개인","validFrom":"2026-01-01 00:00:00",)"
    R"("validTo":"2027-01-01 00:00:00","expired":"true",)"
    R"("certPath":"/n/signCert.der","keyPath":"/n/signPri.key"})";

TEST(CertListing, ReadsEveryMemberOfAnEntry) {
  const CertListing listing = ParseCertListing(
      std::string(R"({"certificates":[)") + kFullEntry +
          R"(],"folders":["/home/u/NPKI","/srv/npki"],"hiddenByPolicy":"2"})",
      PathlessEntries::kLeftOut);
  ASSERT_EQ(listing.status, CertListingStatus::kListed);
  ASSERT_EQ(listing.certificates.size(), 1u);
  const ListedCertificate& e = listing.certificates[0];
  EXPECT_EQ(e.subject, "CN=Hong");
  EXPECT_EQ(e.issuer, "CN=CA");
  EXPECT_EQ(e.policy, "1.2.410.200005.1.1.1");
  EXPECT_EQ(e.policyName, "개인");
  EXPECT_EQ(e.validFrom, "2026-01-01 00:00:00");
  EXPECT_EQ(e.validTo, "2027-01-01 00:00:00");
  // The entry says "true" as a text, not as a JSON boolean, and it still reads as expired.
  EXPECT_TRUE(e.expired);
  EXPECT_EQ(e.certPath, "/n/signCert.der");
  EXPECT_EQ(e.keyPath, "/n/signPri.key");
  EXPECT_EQ(listing.folders,
            (std::vector<std::string>{"/home/u/NPKI", "/srv/npki"}));
  // The count arrives as the text "2" and comes out as a number.
  EXPECT_EQ(listing.hiddenByPolicy, 2);
}

TEST(CertListing, Outcomes) {
  struct Case {
    const char* name;
    const char* answer;
    CertListingStatus status;
    const char* errorCode;
    const char* errorMessage;
  };
  // JSON that parses but has no object outermost, such as [1,2], counts as not readable, just like
  // broken text. An error code wins over a list beside it. A numeric code 12 comes out as the text
  // "12", while a message of another type is left empty and the code is kept.
  static const Case kTests[] = {
      {"empty", "", CertListingStatus::kNoAnswer, "", ""},
      {"not JSON", "abc", CertListingStatus::kNotReadable, "", ""},
      {"cut short", R"({"certificates":[{"subject":"x")",
       CertListingStatus::kNotReadable, "", ""},
      {"an array", "[1,2]", CertListingStatus::kNotReadable, "", ""},
      {"a text", R"("certificates")", CertListingStatus::kNotReadable, "", ""},
      {"unclosed", "[[[[", CertListingStatus::kNotReadable, "", ""},
      {"error answer",
       R"({"ERROR_CODE":"368709632","ERROR_MESSAGE":"파일을 읽을 수 없습니다"})",
       CertListingStatus::kEngineError, "368709632", "파일을 읽을 수 없습니다"},
      {"error code as a number", R"({"ERROR_CODE":12})",
       CertListingStatus::kEngineError, "12", ""},
      {"error message not a text", R"({"ERROR_CODE":"7","ERROR_MESSAGE":[1]})",
       CertListingStatus::kEngineError, "7", ""},
      {"error beside a list",
       R"({"certificates":[],"ERROR_CODE":"1","ERROR_MESSAGE":"m"})",
       CertListingStatus::kEngineError, "1", "m"},
      {"no list", R"({"folders":["/a"]})", CertListingStatus::kNoList, "", ""},
      {"list not an array", R"({"certificates":{"a":{}}})",
       CertListingStatus::kNoList, "", ""},
      {"list null", R"({"certificates":null})", CertListingStatus::kNoList, "",
       ""},
      {"empty list", R"({"certificates":[]})", CertListingStatus::kListed, "",
       ""},
  };
  for (const Case& c : kTests) {
    SCOPED_TRACE(c.name);
    // kKept leaves no entry out for want of paths, so the check for no certificates below also
    // shows that the cut-short answer does not hand over the entry it had begun.
    const CertListing listing =
        ParseCertListing(c.answer, PathlessEntries::kKept);
    EXPECT_EQ(listing.status, c.status);
    EXPECT_EQ(listing.errorCode, c.errorCode);
    EXPECT_EQ(listing.errorMessage, c.errorMessage);
    EXPECT_TRUE(listing.certificates.empty());
  }
}

TEST(CertListing, EntriesWithoutPathsAreLeftOutOrKeptAsAsked) {
  // Three entries lack a usable path in different ways: no key path, no certificate path, and both
  // members present but as a number and an array. The complete entry comes last, so it must still
  // be reached after the others are passed over.
  const std::string answer = std::string(R"({"certificates":[)") +
                             R"({"subject":"no key","certPath":"/c"},)" +
                             R"({"subject":"no cert","keyPath":"/k"},)" +
                             R"({"subject":"paths not texts","certPath":1,)"
                             R"("keyPath":["/k"]},)" +
                             kFullEntry + "]}";
  const CertListing leftOut =
      ParseCertListing(answer, PathlessEntries::kLeftOut);
  ASSERT_EQ(leftOut.status, CertListingStatus::kListed);
  ASSERT_EQ(leftOut.certificates.size(), 1u);
  EXPECT_EQ(leftOut.certificates[0].subject, "CN=Hong");

  // The same answer now gives all four entries in their order in the list, with an empty string
  // for each path that was missing or not a text.
  const CertListing kept = ParseCertListing(answer, PathlessEntries::kKept);
  ASSERT_EQ(kept.status, CertListingStatus::kListed);
  ASSERT_EQ(kept.certificates.size(), 4u);
  EXPECT_EQ(kept.certificates[0].subject, "no key");
  EXPECT_EQ(kept.certificates[0].certPath, "/c");
  EXPECT_EQ(kept.certificates[0].keyPath, "");
  EXPECT_EQ(kept.certificates[1].certPath, "");
  EXPECT_EQ(kept.certificates[2].certPath, "");
  EXPECT_EQ(kept.certificates[2].keyPath, "");
  EXPECT_EQ(kept.certificates[3].subject, "CN=Hong");
}

TEST(CertListing, ValuesOfOtherTypes) {
  // The list mixes four elements that are no objects with three objects. Each object has both path
  // texts, so kLeftOut drops none of them and the count of 3 depends on the element types alone.
  const CertListing listing = ParseCertListing(
      R"({"certificates":[1,"x",null,[],)"
      R"({"subject":7,"issuer":{"CN":"CA"},"policy":null,"expired":true,)"
      R"("validFrom":false,"certPath":"/c","keyPath":"/k"},)"
      R"({"expired":"yes","certPath":"/c2","keyPath":"/k2"},)"
      R"({"expired":1,"certPath":"/c3","keyPath":"/k3"}],)"
      R"("folders":["/a",2,null,"/b"]})",
      PathlessEntries::kLeftOut);
  ASSERT_EQ(listing.status, CertListingStatus::kListed);
  // Entries that are not objects are no certificates.
  ASSERT_EQ(listing.certificates.size(), 3u);
  const ListedCertificate& e = listing.certificates[0];
  // A number, an object and null all read as an empty text here and do not spoil the rest of the
  // entry. The number differs from the one in ERROR_CODE, which is turned into text.
  EXPECT_EQ(e.subject, "");
  EXPECT_EQ(e.issuer, "");
  EXPECT_EQ(e.policy, "");
  EXPECT_EQ(e.validFrom, "false");  // a boolean reads as its spelling
  EXPECT_TRUE(e.expired);
  // Neither the text "yes" nor the number 1 counts as expired; the boolean true does, as the text
  // "true" does in kFullEntry.
  EXPECT_FALSE(listing.certificates[1].expired);
  EXPECT_FALSE(listing.certificates[2].expired);
  // The number and the null are skipped without leaving empty places, and the order of the texts
  // is kept.
  EXPECT_EQ(listing.folders, (std::vector<std::string>{"/a", "/b"}));
}

TEST(CertListing, HiddenByPolicy) {
  struct Case {
    const char* value;
    int hidden;
  };
  // Each value is raw JSON, so "5" is a number and R"("3")" a text; nullptr leaves the member out.
  // Whatever is not a whole count that fits reads as 0. For instance 18446744073709551615 is 2^64
  // - 1, which cut down to 32 bits would be -1, and the row of nines is too large even for 64
  // bits. The last row is the largest 32-bit int and must come through whole.
  static const Case kTests[] = {
      {nullptr, 0},
      {R"("0")", 0},
      {R"("3")", 3},
      {"5", 5},
      {R"("-2")", 0},
      {"-2", 0},
      {R"("many")", 0},
      {R"("")", 0},
      {"2.5", 0},
      {"true", 0},
      // Larger than any count: not a number that fits.
      {"4294967296", 0},
      {"18446744073709551615", 0},
      {R"("99999999999999999999")", 0},
      {R"("2147483647")", 2147483647},
  };
  for (const Case& c : kTests) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "(absent)");
    // The null value has to be told apart before the concatenation, since adding a null char
    // pointer to a std::string is undefined. The row "5" gives
    // {"certificates":[],"hiddenByPolicy":5}.
    const std::string answer =
        std::string(R"({"certificates":[])") +
        (c.value != nullptr ? std::string(R"(,"hiddenByPolicy":)") + c.value
                            : std::string()) +
        "}";
    const CertListing listing =
        ParseCertListing(answer, PathlessEntries::kLeftOut);
    ASSERT_EQ(listing.status, CertListingStatus::kListed);
    EXPECT_EQ(listing.hiddenByPolicy, c.hidden);
  }
}

TEST(CertListing, DeepNestingIsRefusedRatherThanFollowed) {
  // The brackets balance, so this is well-formed JSON with an array as its list, and only its
  // depth of 100000 can make it unreadable. A parser that called itself for each level could run
  // out of stack here.
  const std::string deep = R"({"certificates":)" + std::string(100000, '[') +
                           std::string(100000, ']') + "}";
  EXPECT_EQ(ParseCertListing(deep, PathlessEntries::kKept).status,
            CertListingStatus::kNotReadable);
}

TEST(CertListing, FoldersOtherThanAnArrayGiveNone) {
  for (const char* folders : {R"("/a")", R"({"x":"/a"})", "null", "3"}) {
    SCOPED_TRACE(folders);
    const CertListing listing = ParseCertListing(
        std::string(R"({"certificates":[],"folders":)") + folders + "}",
        PathlessEntries::kLeftOut);
    // A folders member of the wrong type costs only the folders: the answer still counts as
    // listed.
    ASSERT_EQ(listing.status, CertListingStatus::kListed);
    EXPECT_TRUE(listing.folders.empty());
  }
}

}  // namespace
}  // namespace wendrel::base
