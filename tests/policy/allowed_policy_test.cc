// The allowed-policy list: the matching rules of the list itself, and the
// two exports with the loaded certificate's policy.
#include "policy/allowed_policy.h"

#include <gtest/gtest.h>

#include <string>

#include "support/library_fixture.h"

namespace wendrel {
namespace {

struct MatchCase {
  const char* list;
  const char* policy;
  bool allowed;
};

// Which policy a list allows: the whole-argument "any" forms, tokens, and
// exact byte matching.
const MatchCase kMatchCases[] = {
    {"ANY|", "1.2.3", true},
    {"any", "9.9", true},
    {"ANY", "x", true},
    {"any|", "1", true},
    {"1.2.3|1.2.4", "1.2.4", true},
    {"1.2.3|1.2.4", "1.2.3", true},
    {"1.2.3|1.2.4", "1.2.40", false},
    {"1.2.3|1.2.4", "1.2", false},
    {"1.2.3|1.2.4", " 1.2.4", false},
    {"||1.2.3||", "1.2.3", true},
    {"||1.2.3||", "", false},
    {"1.2.3|ANY", "5.5.5", true},
    {"1.2.3|any", "5.5.5", false},
    {"1.2.3|any", "any", true},
    {"1.2.3|any", "1.2.3", true},
    {"Any", "Any", true},
    {"Any", "1.2.3", false},
    {"Any", "any", false},
    {"|", "1.2.3", false},
    {"a b|c", "a b", true},
    {"a b|c", "a", false},
};

TEST(AllowedPolicyTest, MatchingTable) {
  for (const MatchCase& c : kMatchCases) {
    SCOPED_TRACE(std::string(c.list) + " / " + c.policy);
    AllowedPolicy allowed;
    ASSERT_EQ(allowed.SetPolicies(c.list, "|"), 0);
    EXPECT_TRUE(allowed.IsSet());
    EXPECT_EQ(allowed.IsAllowed(c.policy), c.allowed);
  }
}

TEST(AllowedPolicyTest, RefusedListsLeaveNothingSet) {
  const std::string kTooLong(AllowedPolicy::kMaxListLength, 'x');
  const std::string kLongest(AllowedPolicy::kMaxListLength - 1, 'x');
  struct Case {
    const char* name;
    std::string list;
    int result;
  };
  const Case kCases[] = {
      {"empty", "", -1},
      {"5000 bytes", kTooLong, -1},
      {"4999 bytes", kLongest, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    AllowedPolicy allowed;
    ASSERT_EQ(allowed.SetPolicies("1.2.3", "|"), 0);
    EXPECT_EQ(allowed.SetPolicies(c.list, "|"), c.result);
    EXPECT_EQ(allowed.IsSet(), c.result == 0);
    // The previous list is gone either way.
    EXPECT_FALSE(allowed.IsAllowed("1.2.3"));
    EXPECT_EQ(allowed.IsAllowed(c.list), c.result == 0);
  }
}

}  // namespace

namespace testing {
namespace {

class AllowedCertTest : public InitializedLibraryTest {
 protected:
  // Loads a certificate whose information carries this policy.
  void LoadCertWithPolicy(const std::string& policy) {
    std::string answer = "{\"policy\":\"" + policy + "\"}";
    engine.SetAnswer(12, answer.c_str());
    LoadStubCert();
  }
};

TEST_F(AllowedCertTest, MatchingTableThroughTheExports) {
  for (const MatchCase& c : kMatchCases) {
    if (c.policy[0] == '\0') {
      continue;  // an empty policy is its own failure, below
    }
    SCOPED_TRACE(std::string(c.list) + " / " + c.policy);
    LoadCertWithPolicy(c.policy);
    ASSERT_EQ(api.SetAllowedCert(c.list), 0u);
    ExpectCode(0);
    EXPECT_EQ(api.IsAllowedCert(), c.allowed ? 1 : 0);
    ExpectCode(c.allowed ? 0 : 1302);
  }
}

TEST_F(AllowedCertTest, CodesOfIsAllowedCert) {
  LoadCertWithPolicy("1.2.3");
  // Nothing installed yet, though a certificate is loaded.
  EXPECT_EQ(api.IsAllowedCert(), 0);
  ExpectCode(1080);
  ASSERT_EQ(api.SetAllowedCert("ANY|"), 0u);
  EXPECT_EQ(api.IsAllowedCert(), 1);
  ExpectCode(0);
  api.UnloadUserKeyCert();
  EXPECT_EQ(api.IsAllowedCert(), 0);
  ExpectCode(1070);
  // A certificate without a policy value is refused even by "ANY".
  LoadCertWithPolicy("");
  EXPECT_EQ(api.IsAllowedCert(), 0);
  ExpectCode(1301);
}

TEST_F(AllowedCertTest, OnlyTheLoadedFlagIsConsulted) {
  LoadCertWithPolicy("1.2.3");
  ASSERT_EQ(api.SetAllowedCert("1.2.3"), 0u);
  engine.SetAnswer(5, "{}");  // the Engine no longer holds it
  engine.ClearCalls();
  EXPECT_EQ(api.IsAllowedCert(), 1);
  EXPECT_EQ(engine.TotalCalls(), 0);
}

TEST_F(AllowedCertTest, RefusedArgumentsAndWhatTheyLeave) {
  LoadCertWithPolicy("1.2.3");
  ASSERT_EQ(api.SetAllowedCert("1.2.3"), 0u);
  // Null and empty arguments are refused before the list is touched.
  EXPECT_EQ(api.SetAllowedCert(nullptr), 1050u);
  ExpectCode(1050);
  EXPECT_EQ(api.SetAllowedCert(""), 1050u);
  EXPECT_EQ(api.IsAllowedCert(), 1);
  // An over-long list clears the list and leaves it unset.
  std::string tooLong(5000, 'x');
  EXPECT_EQ(api.SetAllowedCert(tooLong.c_str()), 1201u);
  ExpectCode(1201);
  EXPECT_EQ(api.IsAllowedCert(), 0);
  ExpectCode(1080);
  // A list of delimiters only is set and empty.
  ASSERT_EQ(api.SetAllowedCert("|"), 0u);
  EXPECT_EQ(api.IsAllowedCert(), 0);
  ExpectCode(1302);
}

TEST_F(AllowedCertTest, TheListSurvivesCertificateLoadsButNotDestroy) {
  ASSERT_EQ(api.SetAllowedCert("1.2.3"), 0u);
  LoadCertWithPolicy("1.2.3");
  api.UnloadUserKeyCert();
  LoadCertWithPolicy("1.2.3");
  EXPECT_EQ(api.IsAllowedCert(), 1);
  api.Destroy();
  EXPECT_EQ(api.IsAllowedCert(), 0);
  ExpectCode(1002);
  ASSERT_EQ(api.Initialize(), 0u);
  EXPECT_EQ(api.IsAllowedCert(), 0);
  ExpectCode(1080);
}

using AllowedCertBeforeInitializeTest = LibraryTest;

TEST_F(AllowedCertBeforeInitializeTest, NoListYet) {
  EXPECT_EQ(api.SetAllowedCert("1.2.3"), 1002u);
  ExpectCode(1002);
  // The argument is looked at first.
  EXPECT_EQ(api.SetAllowedCert(""), 1050u);
  EXPECT_EQ(api.IsAllowedCert(), 0);
  ExpectCode(1002);
}

}  // namespace
}  // namespace testing
}  // namespace wendrel
