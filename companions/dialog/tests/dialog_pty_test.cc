// Drives the Dialog library on a pseudo-terminal through a test host that
// registers fake callbacks, as a user at the keyboard would.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "pty_child.h"

namespace tavlo {
namespace {

namespace fs = std::filesystem;
using testing::PtyChild;

constexpr char kList[] =
    R"({"certificates":[)"
    R"({"subject":"CN=Hong Gildong","issuer":"CN=Demo CA","policy":"1.2.3",)"
    R"("policyName":"Personal","validFrom":"2026-01-01","validTo":"2027-01-01",)"
    R"("expired":"false","certPath":"/npki/a/signCert.der","keyPath":"/npki/a/signPri.key"},)"
    R"({"subject":"CN=Old\u001b[2J","issuer":"CN=Demo CA","policy":"1.2.3",)"
    R"("policyName":"Personal","validFrom":"2020-01-01","validTo":"2021-01-01",)"
    R"("expired":"true","certPath":"/npki/b/signCert.der","keyPath":"/npki/b/signPri.key"}]})";

// Gives each test its own directory, holding the list the fake host serves and the log of the
// calls it receives.
class DialogPty : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/dialog-pty-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // child reads it.
    std::ofstream(dir_ / "list.json") << kList;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<std::string> Args(const std::string& allowExpired) {
    // The order is the one in which dialog_host reads its arguments. The fifth, s3cret, becomes
    // the only password FakeLoad accepts.
    return {HOST_PATH,
            DIALOG_PATH,
            FAKE_HOST_PATH,
            (dir_ / "list.json").string(),
            "s3cret",
            allowExpired,
            (dir_ / "calls.log").string()};
  }
  std::string Log() {
    // The file appears with the first logged call; without one the stream fails to open and the
    // result is an empty string.
    std::ifstream in(dir_ / "calls.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Checks the end of every run: the expected result, every answer released
  // and the terminal's echo back on.
  void ExpectEnd(PtyChild& child, const std::string& result) {
    EXPECT_EQ(child.Wait(), 0) << child.output();
    // The terminal turns the host's newline into \r\n. Including it ties the match to the end of
    // the line, so a longer identifier does not pass.
    EXPECT_NE(child.output().find(result + "\r\n"), std::string::npos)
        << child.output();
    EXPECT_NE(child.output().find("OUTSTANDING 0"), std::string::npos)
        << child.output();
    EXPECT_NE(child.output().find("ECHO on"), std::string::npos)
        << child.output();
    EXPECT_EQ(child.output().find("s3cret"), std::string::npos)
        << "password echoed: " << child.output();
  }

  fs::path dir_;
};

TEST_F(DialogPty, ChooseShowsListAndLoadsWithPassword) {
  PtyChild child(Args("Y"));
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.WaitFor("Choose a certificate (1-2")) << child.output();
  const std::string& screen = child.output();
  EXPECT_NE(screen.find("1. CN=Hong Gildong"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Issuer: CN=Demo CA"), std::string::npos);
  EXPECT_NE(screen.find("Policy: Personal (1.2.3)"), std::string::npos);
  EXPECT_NE(screen.find("2027-01-01\r\n"), std::string::npos);
  EXPECT_NE(screen.find("2. CN=Old?[2J"), std::string::npos)
      << "control bytes from a certificate reached the terminal";
  EXPECT_NE(screen.find("2021-01-01  [EXPIRED]"), std::string::npos);
  child.Send("1\n");
  ASSERT_TRUE(child.WaitFor("Password for CN=Hong Gildong")) << child.output();
  // Sent only once the prompt is up, since a terminal shows whatever arrives while its echo is
  // still on.
  child.Send("s3cret\n");
  ExpectEnd(child, "RESULT id-/npki/a/signCert.der");
  // Comparing the whole log fixes the order and rules out extra calls: the setting, the list, one
  // load. Length 6 is that of s3cret alone, so the newline was not passed along.
  EXPECT_EQ(Log(),
            "allowExpired Y\n"
            "list folder=[] options=[]\n"
            "load /npki/a/signCert.der /npki/a/signPri.key good length=6\n");
}

TEST_F(DialogPty, WrongPasswordThenRight) {
  // Entry 2 is expired, so this run also shows that a lowercase y allows expired certificates.
  PtyChild child(Args("y"));
  ASSERT_TRUE(child.WaitFor("Choose a certificate")) << child.output();
  child.Send("2\n");
  ASSERT_TRUE(child.WaitFor("Password for")) << child.output();
  child.Send("nope\n");
  ASSERT_TRUE(child.WaitFor("Could not open the key")) << child.output();
  ASSERT_TRUE(child.WaitFor("(try 2 of 3)")) << child.output();
  // Backspace edits the hidden line: "s3crex", DEL, "t".
  child.Send(
      "s3crex\x7f"
      "t\r");
  ExpectEnd(child, "RESULT id-/npki/b/signCert.der");
  EXPECT_NE(Log().find("load /npki/b/signCert.der /npki/b/signPri.key wrong"),
            std::string::npos);
  // Six characters, less the one DEL takes back, plus the t make 6 again; a DEL kept as a byte
  // would give 8.
  EXPECT_NE(Log().find("good length=6"), std::string::npos) << Log();
  EXPECT_EQ(child.output().find("nope"), std::string::npos);
}

TEST_F(DialogPty, ThreeWrongPasswordsGiveUp) {
  PtyChild child(Args("Y"));
  ASSERT_TRUE(child.WaitFor("Choose a certificate")) << child.output();
  child.Send("1\n");
  // Three is the bound the prompt announces. No fourth password is sent, so a dialog that asked
  // again would not get to its closing message.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(child.WaitFor("Password for")) << child.output();
    child.Send("bad\n");
  }
  ASSERT_TRUE(child.WaitFor("Too many failed attempts")) << child.output();
  ExpectEnd(child, "RESULT-NULL");
}

TEST_F(DialogPty, CancelKeys) {
  struct Case {
    const char* name;
    const char* atList;      // typed at the list prompt
    const char* atPassword;  // typed at the password prompt, if reached
    const char* logTail;     // the last call the Engine saw
  };
  // No row gets as far as a load, so the listing is the last call in each log. The Ctrl-C row
  // types two characters first, to cancel with a password partly entered.
  const Case kTests[] = {
      {"q at the list", "q\n", nullptr, "options=[]\n"},
      {"empty line at the list", "\n", nullptr, "options=[]\n"},
      {"Ctrl-D at the list", "\x04", nullptr, "options=[]\n"},
      {"empty password", "1\n", "\n", "options=[]\n"},
      {"Ctrl-D at the password", "1\n", "\x04", "options=[]\n"},
      {"Ctrl-C at the password", "1\n", "s3\x03", "options=[]\n"},
  };
  for (const Case& c : kTests) {
    SCOPED_TRACE(c.name);
    // The rows share one directory and the fakes append to the log, so the previous row's lines
    // would otherwise still be there.
    fs::remove(dir_ / "calls.log");
    PtyChild child(Args("Y"));
    ASSERT_TRUE(child.WaitFor("Choose a certificate")) << child.output();
    child.Send(c.atList);
    if (c.atPassword != nullptr) {
      ASSERT_TRUE(child.WaitFor("Password for")) << child.output();
      child.Send(c.atPassword);
    }
    ExpectEnd(child, "RESULT-NULL");
    const std::string log = Log();
    EXPECT_EQ(log.substr(log.size() - std::string(c.logTail).size()), c.logTail)
        << log;
  }
}

TEST_F(DialogPty, InvalidChoiceAsksAgain) {
  PtyChild child(Args("Y"));
  ASSERT_TRUE(child.WaitFor("Choose a certificate")) << child.output();
  // A number out of range and text that is no number get the same message, and neither ends the
  // dialog.
  child.Send("7\n");
  ASSERT_TRUE(child.WaitFor("Type a number from 1 to 2")) << child.output();
  child.Send("abc\n");
  ASSERT_TRUE(child.WaitFor("Type a number from 1 to 2")) << child.output();
  child.Send("1\n");
  ASSERT_TRUE(child.WaitFor("Password for")) << child.output();
  child.Send("s3cret\n");
  ExpectEnd(child, "RESULT id-/npki/a/signCert.der");
}

TEST_F(DialogPty, ExpiredRefusedWhenNotAllowed) {
  PtyChild child(Args("N"));
  ASSERT_TRUE(child.WaitFor("[EXPIRED, not allowed]")) << child.output();
  ASSERT_TRUE(child.WaitFor("Choose a certificate")) << child.output();
  child.Send("2\n");
  ASSERT_TRUE(child.WaitFor("expired certificates are not allowed"))
      << child.output();
  child.Send("q\n");
  ExpectEnd(child, "RESULT-NULL");
  EXPECT_EQ(Log().find("load"), std::string::npos) << Log();
  EXPECT_EQ(Log().rfind("allowExpired N\n", 0), 0u) << Log();
}

// The host hands over nothing for a failed load; the Dialog library asks
// the Engine loaded from its own folder why, and only that one.
TEST_F(DialogPty, FailedLoadReasonComesFromTheEngineBesideTheDialog) {
  struct Case {
    const char* name;
    const char* engineFolder;  // under dir_; the Dialog lies in "mods"
    const char* message;
  };
  const Case kCases[] = {
      {"Engine beside the Dialog", "mods",
       "Could not open the key: wrong password. Try again."},
      {"Engine elsewhere", "elsewhere",
       "Could not open the key: the Engine gave no reason."},
  };
  fs::create_directories(dir_ / "mods");
  fs::create_directories(dir_ / "elsewhere");
  fs::copy_file(DIALOG_PATH, dir_ / "mods" / "TavloDialog64.dll");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path engine = dir_ / c.engineFolder / "QorModule64.dll";
    fs::copy_file(FAKE_ENGINE_PATH, engine);
    std::vector<std::string> args = Args("Y");
    args[1] = (dir_ / "mods" / "TavloDialog64.dll").string();
    args.push_back(engine.string());
    PtyChild child(args);
    ASSERT_TRUE(child.WaitFor("Choose a certificate")) << child.output();
    child.Send("1\n");
    ASSERT_TRUE(child.WaitFor("Password for")) << child.output();
    child.Send("nope\n");
    ASSERT_TRUE(child.WaitFor(c.message)) << child.output();
    ASSERT_TRUE(child.WaitFor("(try 2 of 3)")) << child.output();
    child.Send("s3cret\n");
    ExpectEnd(child, "RESULT id-/npki/a/signCert.der");
    fs::remove(engine);
  }
}

TEST_F(DialogPty, NullAllowExpiredIsNotPassedOn) {
  // dialog_host turns the dash into a null pointer. The setting callback must then not be called,
  // which leaves the listing as the only line.
  PtyChild child(Args("-"));
  ASSERT_TRUE(child.WaitFor("Choose a certificate")) << child.output();
  child.Send("q\n");
  ExpectEnd(child, "RESULT-NULL");
  EXPECT_EQ(Log(), "list folder=[] options=[]\n");
}

TEST_F(DialogPty, NoTerminalCancelsAtOnce) {
  PtyChild child(Args("Y"), /*withTerminal=*/false);
  ASSERT_TRUE(child.started());
  EXPECT_EQ(child.Wait(5000), 0) << "the dialog waited without a terminal";
  EXPECT_NE(child.output().find("RESULT-NULL"), std::string::npos)
      << child.output();
  // ExpectEnd insists on "ECHO on" and so does not fit here: with no terminal there is no echo
  // flag to report.
  EXPECT_NE(child.output().find("ECHO none"), std::string::npos);
  EXPECT_EQ(child.output().find("Choose"), std::string::npos)
      << "prompted without a terminal";
  // Nothing reached the Engine: no setting changed, nothing listed.
  EXPECT_FALSE(fs::exists(dir_ / "calls.log")) << Log();
}

}  // namespace
}  // namespace tavlo
