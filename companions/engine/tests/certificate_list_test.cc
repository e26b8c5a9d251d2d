// The certificate list of ordinal 8 for the selection dialog, and loading a
// listed certificate with ordinal 9.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>

#include "core/errors.h"
#include "engine_test_support.h"
#include "entries/entries.h"

namespace qor {
namespace {

using test::ErrorCode;
using test::ParseAnswer;
using test::RunCommand;
using test::ShellQuote;
using test::Show;
using test::TempDir;

// Checks how ordinal_8 lists the certificates below a folder, how the policy filter set with
// ordinal_2 narrows that list, and that a listed entry can be loaded with ordinal_9. The suite
// builds one folder tree with the key generator and shares it; a test that needs a different tree
// copies it first. List fetches and parses the answer, and Names reduces it to common names for
// comparison. The filter and the environment variables outlast a single test, so tests that depend
// on them set them first or run in a new process.
constexpr const char* kPolicyA = "1.2.410.200004.5.2.1.2";
constexpr const char* kPolicyB = "1.2.410.200004.5.4.1.2";

// An NPKI folder with three users: A (policy A), B (policy B, with a
// notice) and C (policy A, expired), plus folders that are no certificates.
class CertificateList : public testing::Test {
 protected:
  // Runs once before the first test of the suite, so the tests must leave the tree as they found
  // it.
  static void SetUpTestSuite() {
    root_ = new TempDir();
    npki_ = new std::string(*root_ / "NPKI");
    Make("--cn userA --policy " + std::string(kPolicyA));
    Make("--cn userB --policy " + std::string(kPolicyB) + " --policy-notice " +
         ShellQuote("\xEC\x9D\x80\xED\x96\x89"));
    Make("--cn userC --expired --policy " + std::string(kPolicyA));
    // Not certificates: a subject folder without a key, one with garbage, a
    // stray file at the issuer level.
    const std::string user = *npki_ + "/WendrelTestCA/USER";
    // The certificate copied here is a valid one, so the missing key is the only reason to leave
    // this folder out.
    std::filesystem::create_directories(user + "/no-key");
    std::filesystem::copy_file(user +
                                   "/cn=userA,ou=personal,ou=TestBank,"
                                   "o=WendrelTestCA,c=KR/signCert.der",
                               user + "/no-key/signCert.der");
    // Both files carry the expected names, so only their content can tell that this is no
    // certificate.
    std::filesystem::create_directories(user + "/garbage");
    test::WriteFile(user + "/garbage/signCert.der", "garbage");
    test::WriteFile(user + "/garbage/signPri.key", "garbage");
    test::WriteFile(*npki_ + "/WendrelTestCA/readme.txt", "x");
  }
  static void TearDownTestSuite() {
    delete npki_;
    delete root_;
  }
  // Writes one user's signing pair below npki_. The password file lies beside the NPKI folder, not
  // inside it, so the listing never meets it. Its text without the line end is the password that
  // ordinal_9 is given later.
  static void Make(const std::string& args) {
    test::WriteFile(*root_ / "pw", "list pass\n");
    std::string err;
    ASSERT_EQ(RunCommand(ShellQuote(test::KeygenProgram()) + " --npki " +
                             ShellQuote(*npki_) + " --password-file " +
                             ShellQuote(*root_ / "pw") + " --no-km " + args,
                         nullptr, &err),
              0)
        << err;
  }

  // The list's subjects' common names, in list order.
  static std::vector<std::string> Names(const Json::Value& list) {
    std::vector<std::string> names;
    for (const Json::Value& c : list["certificates"]) {
      const std::string subject = c["subject"].asString();
      // The subject must begin with "CN=". In "CN=userA,OU=TestBank" the comma is at 8, so 8 - 3 =
      // 5 characters from position 3 give "userA".
      names.push_back(subject.substr(3, subject.find(',') - 3));
    }
    return names;
  }

  // Fails the test on an answer without a certificates array, so an error answer cannot pass for
  // an empty list.
  static Json::Value List(const char* folder) {
    const char* a = ordinal_8(folder, "");
    Json::Value v = ParseAnswer(a);
    EXPECT_TRUE(v.isObject() && v["certificates"].isArray()) << Show(a);
    return v;
  }

  static TempDir* root_;
  static std::string* npki_;
};
TempDir* CertificateList::root_ = nullptr;
std::string* CertificateList::npki_ = nullptr;

TEST_F(CertificateList, EntriesDescribeTheCertificates) {
  // "Y" admits every policy and so replaces a filter left by an earlier test.
  ordinal_2("", "", "Y", "");
  const Json::Value list = List(npki_->c_str());
  // The checks below use fixed positions, so a wrong count or order ends the test here.
  ASSERT_EQ(Names(list), (std::vector<std::string>{"userA", "userB", "userC"}));
  const Json::Value& a = list["certificates"][0];
  EXPECT_EQ(a["subject"].asString(),
            "CN=userA,OU=TestBank,OU=personal,O=WendrelTestCA,C=KR");
  EXPECT_EQ(a["issuer"].asString(), "CN=Wendrel Test CA,O=WendrelTestCA,C=KR");
  EXPECT_EQ(a["policy"].asString(), kPolicyA);
  // User A's policy has no notice, so its name is the identifier itself; user B's entry below
  // shows the notice.
  EXPECT_EQ(a["policyName"].asString(), kPolicyA);
  const std::regex time("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}");
  EXPECT_TRUE(std::regex_match(a["validFrom"].asString(), time));
  EXPECT_TRUE(std::regex_match(a["validTo"].asString(), time));
  // Comparing as text gives the order in time, because the fields have fixed widths and run from
  // year to second.
  EXPECT_LT(a["validFrom"].asString(), a["validTo"].asString());
  EXPECT_EQ(a["expired"].asString(), "false");
  EXPECT_EQ(list["certificates"][2]["expired"].asString(), "true");
  EXPECT_EQ(list["certificates"][1]["policyName"].asString(),
            "\xEC\x9D\x80\xED\x96\x89");
  EXPECT_TRUE(std::filesystem::is_regular_file(a["certPath"].asString()));
  EXPECT_TRUE(std::filesystem::is_regular_file(a["keyPath"].asString()));
  EXPECT_EQ(std::filesystem::path(a["keyPath"].asString()).filename(),
            "signPri.key");

  // What the dialog does next: load the chosen entry, then release it.
  const char* id = ordinal_9(a["certPath"].asString().c_str(),
                             a["keyPath"].asString().c_str(), "list pass");
  ASSERT_NE(id, nullptr) << Show(ordinal_67());
  const std::string loaded = id;
  EXPECT_EQ(test::Member(ordinal_5(loaded.c_str()), "isLoadedCert"), "true");
  EXPECT_EQ(test::Member(ordinal_11(loaded.c_str()), "releaseCert"), "true");
}

TEST_F(CertificateList, FilteredByTheCommonInformation) {
  struct Case {
    const char* anyPolicy;
    const char* policies;
    std::vector<std::string> names;
  };
  // Named B before A while the expected names keep the list's own order. The string must outlive
  // kCases, which holds only a pointer to its text.
  const std::string both = std::string(kPolicyB) + "|" + kPolicyA;
  // With "Y" in either case the policy list has no effect. With "N" only listed policies pass, so
  // an empty list admits nothing. The last entry is the beginning of policy A's identifier and
  // must not match it: identifiers are compared whole.
  const Case kCases[] = {
      {"Y", "", {"userA", "userB", "userC"}},
      {"y", kPolicyB, {"userA", "userB", "userC"}},
      {"N", kPolicyA, {"userA", "userC"}},
      {"N", kPolicyB, {"userB"}},
      {"n", both.c_str(), {"userA", "userB", "userC"}},
      {"N", "", {}},
      {"N", "1.2.410.200004.5.2.1", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.anyPolicy) + " " + c.policies);
    ASSERT_EQ(test::Member(ordinal_2("", "", c.anyPolicy, c.policies),
                           "setCommonInfo"),
              "true");
    EXPECT_EQ(Names(List(npki_->c_str())), c.names);
  }
}

TEST_F(CertificateList, WithoutCommonInformationEverythingIsShown) {
  // A fresh process: ordinal 2 has never been called there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe style starts the test program anew for the child, where a plain fork would
  // inherit the filter set by earlier tests. The child builds its own tree in SetUpTestSuite and
  // reports through its exit code: 0 for three entries, the expired one included.
  EXPECT_EXIT(
      {
        const Json::Value list = List(npki_->c_str());
        std::exit(list["certificates"].size() == 3 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(CertificateList, DefaultFoldersAreHomeNpkiAndTheEnvironmentFolder) {
  ordinal_2("", "", "Y", "");
  TempDir home;
  // HOME belongs to the whole process, so its value is kept and put back at the end for later
  // tests.
  const std::string oldHome = getenv("HOME") != nullptr ? getenv("HOME") : "";
  // $HOME/NPKI holds users A, B and C; QOR_NPKI_DIR a copy of user B only.
  std::filesystem::create_symlink(*npki_, home / "NPKI");
  TempDir extra;
  std::filesystem::copy(*npki_ + "/WendrelTestCA", extra / "WendrelTestCA",
                        std::filesystem::copy_options::recursive);
  // Removes users from the copy only; the shared tree stays complete.
  for (const char* user : {"userA", "userC"}) {
    std::filesystem::remove_all(extra /
                                ("WendrelTestCA/USER/cn=" + std::string(user) +
                                 ",ou=personal,ou=TestBank,"
                                 "o=WendrelTestCA,c=KR"));
  }
  setenv("HOME", home.path().c_str(), 1);
  setenv("QOR_NPKI_DIR", extra.path().c_str(), 1);
  // Sorted by path: the order of the two folders depends on their names.
  std::vector<std::string> names = Names(List(""));
  std::sort(names.begin(), names.end());
  // User B appears twice because the two copies lie under different paths, although the
  // certificate is the same.
  EXPECT_EQ(names,
            (std::vector<std::string>{"userA", "userB", "userB", "userC"}));
  // A null folder selects the default folders, just as an empty one does.
  EXPECT_EQ(Names(List(nullptr)).size(), 4u);
  // The same folder twice lists once.
  setenv("QOR_NPKI_DIR", (home / "NPKI").c_str(), 1);
  EXPECT_EQ(Names(List("")).size(), 3u);
  // Missing default folders are no error.
  setenv("HOME", (home / "nowhere").c_str(), 1);
  unsetenv("QOR_NPKI_DIR");
  // List also checks that this is a regular answer with an empty array.
  EXPECT_EQ(Names(List("")).size(), 0u);
  setenv("HOME", oldHome.c_str(), 1);
}

// A folder named by the caller is held to more than the default ones: a missing path or a plain
// file gives kFolderUnreadable, while an existing empty folder gives an empty list.
TEST_F(CertificateList, ExplicitFolderMustBeReadable) {
  TempDir empty;
  EXPECT_EQ(List(empty.path().c_str())["certificates"].size(), 0u);
  EXPECT_EQ(ErrorCode(ordinal_8((empty / "missing").c_str(), "")),
            err::kFolderUnreadable);
  test::WriteFile(empty / "file", "x");
  EXPECT_EQ(ErrorCode(ordinal_8((empty / "file").c_str(), "{}")),
            err::kFolderUnreadable);
  // Unknown options are ignored.
  EXPECT_EQ(List(empty.path().c_str())["certificates"].size(), 0u);
  EXPECT_TRUE(
      ParseAnswer(ordinal_8(empty.path().c_str(), "{\"x\":1}")).isObject());
}

}  // namespace
}  // namespace qor
