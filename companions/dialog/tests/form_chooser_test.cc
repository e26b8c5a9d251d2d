// The selection flow of a form front (the window): every failure is told in
// the status and the form waits for the next try, until a load succeeds or
// the user cancels.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "chooser.h"

namespace tavlo {
namespace {

// One press of OK (an entry and a password) or of Cancel.
struct Press {
  Choice::Kind kind = Choice::kCancelled;
  std::size_t index = 0;
  std::string password;
};
Press Ok(std::size_t index, std::string password) {
  return {Choice::kPicked, index, std::move(password)};
}
const Press kCancel{};

class ScriptedForm : public FormFront {
 public:
  std::deque<Press> presses;
  std::vector<FormStatus::Kind> statuses;
  std::vector<FormStatus> full;
  std::size_t shown = 0;
  bool expiredRefusedShown = false;
  int waits = 0;
  std::vector<const SecretBuffer*> buffers;

  void ShowCertificates(const std::vector<CertEntry>& certs,
                        bool expiredRefused) override {
    shown = certs.size();
    expiredRefusedShown = expiredRefused;
  }
  Choice AwaitChoice(SecretBuffer& password) override {
    ++waits;
    if (presses.empty()) {
      return {Choice::kCancelled, 0};
    }
    const Press p = presses.front();
    presses.pop_front();
    for (char c : p.password) {
      password.Append(c);
    }
    return {p.kind, p.index};
  }
  void ShowStatus(const FormStatus& status) override {
    statuses.push_back(status.kind);
    full.push_back(status);
  }
};

class FormEngine : public EnginePort {
 public:
  CertList list;
  std::string goodPassword = "right";
  std::string idToGive = "id-1";
  // A load of this certificate fails so, whatever the password.
  std::map<std::string, LoadFailure> failing;
  std::vector<std::string> calls;

  void SetAllowExpired(std::string_view v) override {
    calls.push_back("allow " + std::string(v));
  }
  CertList ListCertificates() override {
    calls.push_back("list");
    return list;
  }
  LoadResult Load(const CertEntry& cert, const SecretBuffer& pw) override {
    calls.push_back("load " + cert.certPath + " " + pw.c_str());
    LoadResult r;
    if (const auto f = failing.find(cert.certPath); f != failing.end()) {
      r.failure = f->second;
      r.error = "reason\x1b[2J";
    } else if (pw.c_str() == goodPassword) {
      r.certID = idToGive;
    } else {
      r.failure = LoadFailure::kWrongPassword;
      r.error = "wrong";
    }
    return r;
  }
  void Release(const std::string& id) override {
    calls.push_back("release " + id);
  }
  int Loads() const {
    int n = 0;
    for (const std::string& c : calls) {
      n += c.rfind("load", 0) == 0;
    }
    return n;
  }
};

CertEntry Entry(const std::string& name, bool expired) {
  CertEntry e;
  e.subject = "CN=" + name;
  e.certPath = "/" + name + "/signCert.der";
  e.keyPath = "/" + name + "/signPri.key";
  e.expired = expired;
  return e;
}

class FormChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.list.ok = true;
    engine.list.entries = {Entry("a", false), Entry("old", true),
                           Entry("broken", false)};
    engine.failing["/broken/signCert.der"] = LoadFailure::kUnreadableKey;
  }
  ScriptedForm form;
  FormEngine engine;
};

TEST_F(FormChooserTest, OutcomesOfTriesUntilOneLoads) {
  using K = FormStatus::Kind;
  struct Case {
    const char* name;
    std::string allowExpired;
    std::deque<Press> presses;
    std::optional<std::string> result;
    std::vector<K> statuses;
    int loads;
  };
  const Case cases[] = {
      {"the right password at once", "N", {Ok(0, "right")}, "id-1", {}, 1},
      {"a wrong password, then the right one",
       "N",
       {Ok(0, "wrong"), Ok(0, "right")},
       "id-1",
       {K::kWrongPassword},
       2},
      {"tries are not bounded in a form",
       "N",
       {Ok(0, "w1"), Ok(0, "w2"), Ok(0, "w3"), Ok(0, "w4"), Ok(0, "right")},
       "id-1",
       {K::kWrongPassword, K::kWrongPassword, K::kWrongPassword,
        K::kWrongPassword},
       5},
      {"expired refused before the Engine sees the password",
       "N",
       {Ok(1, "right"), kCancel},
       std::nullopt,
       {K::kExpiredRefused},
       0},
      {"expired allowed", "Y", {Ok(1, "right")}, "id-1", {}, 1},
      {"an unusable key, then another certificate",
       "Y",
       {Ok(2, "right"), Ok(0, "right")},
       "id-1",
       {K::kUnusableKey},
       2},
      {"nothing selected, then an empty password, then cancel",
       "Y",
       {{Choice::kInvalid, 0, "right"}, Ok(0, ""), Ok(9, "right"), kCancel},
       std::nullopt,
       {K::kChooseOne, K::kNoPassword, K::kChooseOne},
       0},
      {"cancel at once", "Y", {kCancel}, std::nullopt, {}, 0},
      {"cancel after a wrong password",
       "Y",
       {Ok(0, "wrong"), kCancel},
       std::nullopt,
       {K::kWrongPassword},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedForm f;
    FormEngine e;
    e.list = engine.list;
    e.failing = engine.failing;
    f.presses = c.presses;
    EXPECT_EQ(RunFormChooser(f, e, c.allowExpired), c.result);
    EXPECT_EQ(f.statuses, c.statuses);
    EXPECT_EQ(e.Loads(), c.loads);
    EXPECT_EQ(f.shown, 3u);
    EXPECT_EQ(f.expiredRefusedShown, c.allowExpired == "N");
    EXPECT_EQ(e.calls.front(), "allow " + c.allowExpired);
  }
}

TEST_F(FormChooserTest, EngineReasonsAreMadePrintable) {
  engine.failing["/a/signCert.der"] = LoadFailure::kUnknown;
  form.presses = {Ok(0, "right"), Ok(2, "right")};
  EXPECT_EQ(RunFormChooser(form, engine, ""), std::nullopt);
  ASSERT_EQ(form.full.size(), 2u);
  EXPECT_EQ(form.full[0].kind, FormStatus::kLoadFailed);
  EXPECT_EQ(form.full[0].detail, "reason?[2J");
  EXPECT_EQ(form.full[1].kind, FormStatus::kUnusableKey);
  // No policy file read: the Engine's own setting stays.
  EXPECT_EQ(engine.calls.front(), "list");
}

TEST_F(FormChooserTest, EmptyOrUnreadableListWaitsForTheCancel) {
  engine.list.entries.clear();
  engine.list.folders = {"/home/u/NPKI", "/opt/\x1bNPKI"};
  engine.list.hiddenByPolicy = 2;
  // OK cannot load anything here: only the cancel ends the form.
  form.presses = {Ok(0, "right"), kCancel};
  EXPECT_EQ(RunFormChooser(form, engine, "Y"), std::nullopt);
  ASSERT_EQ(form.full.size(), 1u);
  EXPECT_EQ(form.full[0].kind, FormStatus::kNothingFound);
  EXPECT_EQ(form.full[0].folders,
            (std::vector<std::string>{"/home/u/NPKI", "/opt/?NPKI"}));
  EXPECT_EQ(form.full[0].hiddenByPolicy, 2);
  EXPECT_EQ(form.waits, 2);
  EXPECT_EQ(engine.Loads(), 0);

  ScriptedForm other;
  engine.list.ok = false;
  engine.list.error = "no\nanswer";
  EXPECT_EQ(RunFormChooser(other, engine, "Y"), std::nullopt);
  ASSERT_EQ(other.full.size(), 1u);
  EXPECT_EQ(other.full[0].kind, FormStatus::kListFailed);
  EXPECT_EQ(other.full[0].detail, "no?answer");
  EXPECT_EQ(other.shown, 0u);
}

TEST_F(FormChooserTest, OverlongIdentifierIsReleasedAndTold) {
  engine.idToGive.assign(5000, 'x');
  form.presses = {Ok(0, "right"), kCancel};
  EXPECT_EQ(RunFormChooser(form, engine, "Y"), std::nullopt);
  EXPECT_EQ(form.statuses,
            (std::vector<FormStatus::Kind>{FormStatus::kBadIdentifier}));
  EXPECT_EQ(engine.calls.back(), "release " + engine.idToGive);
}

}  // namespace
}  // namespace tavlo
