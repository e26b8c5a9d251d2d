/*
 * Drives RunChooser without a terminal or a real Engine. ScriptedFront answers questions from
 * queues the test fills beforehand and keeps the messages it is given, while FakeEngine records
 * its calls in order and accepts one password. A test fills both, runs the chooser, then checks
 * the returned identifier, the messages or the call log. The last test exercises SecretBuffer
 * alone.
 */
#include "chooser.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace tavlo {
namespace {

// Plays back what a user would type.
class ScriptedFront : public ChooserFront {
 public:
  std::deque<Choice> choices;
  std::deque<std::optional<std::string>> passwords;  // nullopt = cancel
  std::vector<std::string> messages;
  bool shown = false;
  bool expiredRefusedShown = false;

  void ShowCertificates(const std::vector<CertEntry>&,
                        bool expiredRefused) override {
    shown = true;
    expiredRefusedShown = expiredRefused;
  }
  Choice AskChoice(std::size_t) override {
    // A script that has run out counts as a cancel, so a chooser that asks once too often ends
    // instead of looping.
    if (choices.empty()) {
      return {Choice::kCancelled, 0};
    }
    Choice c = choices.front();
    choices.pop_front();
    return c;
  }
  bool AskPassword(const CertEntry&, int, int, SecretBuffer& out) override {
    // A scripted cancel stays at the front of the queue, so later questions would be cancelled
    // too; only real passwords are taken off.
    if (passwords.empty() || !passwords.front()) {
      return false;
    }
    for (char c : *passwords.front()) {
      out.Append(c);
    }
    passwords.pop_front();
    return true;
  }
  void ShowMessage(std::string_view text) override {
    messages.emplace_back(text);
  }
};

class FakeEngine : public EnginePort {
 public:
  CertList list;
  std::string goodPassword = "right";
  std::string idToGive = "id-1";
  std::vector<std::string> calls;

  void SetAllowExpired(std::string_view v) override {
    calls.push_back("allow " + std::string(v));
  }
  CertList ListCertificates() override {
    calls.push_back("list");
    return list;
  }
  LoadResult Load(const CertEntry& cert, const SecretBuffer& pw) override {
    calls.push_back("load " + cert.certPath);
    LoadResult r;
    // One side is a C string but the other a std::string, so the text is compared and not the
    // pointers.
    if (pw.c_str() == goodPassword) {
      r.certID = idToGive;
    } else {
      r.error = "bad password";
    }
    return r;
  }
  void Release(const std::string& id) override {
    calls.push_back("release " + id);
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

class ChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.list.ok = true;
    // Index 0 is valid and index 1 expired; the tests pick by these positions.
    engine.list.entries = {Entry("a", false), Entry("b", true)};
  }
  Choice Pick(std::size_t i) { return {Choice::kPicked, i}; }
  ScriptedFront front;
  FakeEngine engine;
};

TEST_F(ChooserTest, PicksAndLoadsWithAllowExpiredFirst) {
  front.choices = {Pick(0)};
  front.passwords = {"right"};
  EXPECT_EQ(RunChooser(front, engine, "Y"), "id-1");
  EXPECT_EQ(engine.calls, (std::vector<std::string>{"allow Y", "list",
                                                    "load /a/signCert.der"}));
}

TEST_F(ChooserTest, EmptyAllowExpiredLeavesEngineSettingAlone) {
  front.choices = {Pick(0)};
  front.passwords = {"right"};
  EXPECT_EQ(RunChooser(front, engine, ""), "id-1");
  EXPECT_EQ(engine.calls.front(), "list");
}

TEST_F(ChooserTest, WrongPasswordThenRight) {
  front.choices = {Pick(1)};
  front.passwords = {"wrong", "right"};
  EXPECT_EQ(RunChooser(front, engine, "y"), "id-1");
  ASSERT_EQ(front.messages.size(), 1u);
  EXPECT_NE(front.messages[0].find("bad password"), std::string::npos);
  EXPECT_NE(front.messages[0].find("Try again"), std::string::npos);
}

TEST_F(ChooserTest, TriesAreBounded) {
  front.choices = {Pick(0)};
  // The right password waits in fourth place: a chooser that allowed one try too many would reach
  // it and return an identifier.
  front.passwords = {"w1", "w2", "w3", "right"};
  EXPECT_EQ(RunChooser(front, engine, "Y"), std::nullopt);
  int loads = 0;
  for (const std::string& c : engine.calls) {
    // With position 0, rfind matches only at the start of the string, so this adds 1 for each load
    // line.
    loads += c.rfind("load", 0) == 0;
  }
  EXPECT_EQ(loads, kMaxPasswordTries);
  EXPECT_NE(front.messages.back().find("Too many"), std::string::npos);
}

TEST_F(ChooserTest, CancelAtEveryStep) {
  struct Case {
    const char* name;
    std::deque<Choice> choices;
    std::deque<std::optional<std::string>> passwords;
    int loads;
  };
  const Case kTests[] = {
      {"at the list", {{Choice::kCancelled, 0}}, {}, 0},
      {"at the password", {{Choice::kPicked, 0}}, {std::nullopt}, 0},
      {"after a wrong password",
       {{Choice::kPicked, 0}},
       {"wrong", std::nullopt},
       1},
  };
  for (const Case& c : kTests) {
    SCOPED_TRACE(c.name);
    ScriptedFront f;
    FakeEngine e;
    // Each row gets fresh fakes, so no call or unused answer carries over; only the list comes
    // from the fixture.
    e.list = engine.list;
    f.choices = c.choices;
    f.passwords = c.passwords;
    EXPECT_EQ(RunChooser(f, e, "Y"), std::nullopt);
    int loads = 0;
    for (const std::string& call : e.calls) {
      loads += call.rfind("load", 0) == 0;
    }
    EXPECT_EQ(loads, c.loads);
  }
}

TEST_F(ChooserTest, InvalidChoicesAskAgainThenGiveUp) {
  // With two entries, index 7 is out of range and earns a message just like the invalid choice
  // before it, which makes two.
  front.choices = {{Choice::kInvalid, 0}, Pick(7), Pick(0)};
  front.passwords = {"right"};
  EXPECT_EQ(RunChooser(front, engine, "Y"), "id-1");
  EXPECT_EQ(front.messages.size(), 2u);

  ScriptedFront stubborn;
  // One answer more than the bound is scripted, so exactly one must be left when the chooser gives
  // up.
  stubborn.choices.assign(kMaxInvalidChoices + 1, {Choice::kInvalid, 0});
  EXPECT_EQ(RunChooser(stubborn, engine, "Y"), std::nullopt);
  EXPECT_EQ(stubborn.choices.size(), 1u);  // stopped after the bound
}

TEST_F(ChooserTest, ExpiredRefusedWhenPolicySaysNo) {
  front.choices = {Pick(1), Pick(0)};
  // One password is enough, because the expired entry has to be turned down before a password is
  // asked for.
  front.passwords = {"right"};
  EXPECT_EQ(RunChooser(front, engine, "N"), "id-1");
  EXPECT_TRUE(front.expiredRefusedShown);
  ASSERT_EQ(front.messages.size(), 1u);
  EXPECT_NE(front.messages[0].find("expired"), std::string::npos);
  EXPECT_EQ(engine.calls.back(), "load /a/signCert.der");
}

TEST_F(ChooserTest, ListFailures) {
  // Here the listing succeeds but is empty; further down it fails, which must give a different
  // message although the entries are still empty.
  engine.list.entries.clear();
  EXPECT_EQ(RunChooser(front, engine, "Y"), std::nullopt);
  EXPECT_FALSE(front.shown);
  EXPECT_EQ(front.messages.back(), "No certificate found.");

  engine.list.ok = false;
  engine.list.error = "QorModule\x1b[31m";
  EXPECT_EQ(RunChooser(front, engine, "Y"), std::nullopt);
  EXPECT_EQ(front.messages.back(),
            "Cannot list the certificates: QorModule?[31m");
}

TEST_F(ChooserTest, OverlongIdentifierIsReleased) {
  // The Engine has already loaded the certificate under this identifier when the chooser rejects
  // it, so a release has to follow as the last call.
  engine.idToGive.assign(5000, 'x');
  front.choices = {Pick(0)};
  front.passwords = {"right"};
  EXPECT_EQ(RunChooser(front, engine, "Y"), std::nullopt);
  EXPECT_EQ(engine.calls.back(), "release " + engine.idToGive);
}

TEST(SecretBuffer, RefusesBeyondCapacityAndWipes) {
  SecretBuffer s;
  std::size_t accepted = 0;
  while (s.Append('x')) {
    ++accepted;
  }
  // One byte is held back for the zero that ends the C string.
  EXPECT_EQ(accepted, SecretBuffer::kCapacity - 1);
  const char* data = s.c_str();
  s.Wipe();
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(data[0], '\0');  // same storage, bytes zeroed
}

}  // namespace
}  // namespace tavlo
