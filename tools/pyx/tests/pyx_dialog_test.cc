// `pyx load --dialog` on a pseudo-terminal: the library hands the Dialog
// library its callbacks, the Dialog lists the NPKI folder through the real
// Engine, and the user picks and types the password.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "pty_child.h"
#include "system/subprocess.h"

namespace pyx {
namespace {

namespace fs = std::filesystem;
using tavlo::testing::PtyChild;

// The tests also search the terminal output for this text to show that it was not echoed, so it
// must not occur in any prompt or message.
constexpr char kPassword[] = "dialog pass 7";

// The suite shares one store, built once: a valid certificate and an expired one under HOME/NPKI,
// both with the same password. Tests that need other entries put them in a separate folder and
// name it in QOR_NPKI_DIR, because several tests rely on there being exactly two entries here.
class PyxDialog : public ::testing::Test {
 protected:
  // gtest runs this once before the first test of the suite. A failed ASSERT only returns from
  // this function, leaving the rest of the setup undone.
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/pyx-dialog-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = new std::string(tmpl);
    const std::string home = *dir_ + "/home";
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    // A value left over from the caller's environment would bring in entries the tests do not
    // count on.
    unsetenv("QOR_NPKI_DIR");
    std::ofstream(*dir_ + "/pw") << kPassword << "\n";
    // Two runs of the key generator: the empty string stands for no extra flag and gives the valid
    // certificate with the default name, the second adds --expired and its own name. Both use one
    // --ca-dir.
    for (const char* extra : {"", "--expired"}) {
      std::vector<std::string> argv = {NPKI_KEYGEN_PATH,
                                       "--npki",
                                       home + "/NPKI",
                                       "--password-file",
                                       *dir_ + "/pw",
                                       "--crl-url",
                                       "",
                                       "--ca-dir",
                                       *dir_ + "/ca",
                                       "--no-km"};
      if (*extra != '\0') {
        argv.push_back(extra);
        argv.push_back("--cn");
        argv.push_back("Old User()0009999999999999");
      }
      const ToolResult r = RunTool(argv);
      ASSERT_EQ(r.status, 0) << r.err;
      if (*extra == '\0') {
        // The tool's first output line is the folder it wrote. Only the valid certificate's folder
        // is kept.
        certFolder_ = new std::string(r.out.substr(0, r.out.find('\n')));
      }
    }
    // This policy shows the expired certificate in the list but refuses it when chosen.
    std::ofstream(*dir_ + "/policy.ini")
        << "[CERTIFICATE]\nanyView=Y\nusePolicy=\nallowExpired=N\n";
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
    delete certFolder_;
  }
  // Static, because gtest makes a new fixture object for each test while the store has to outlive
  // them all.
  static std::string* dir_;
  static std::string* certFolder_;
};

std::string* PyxDialog::dir_ = nullptr;
std::string* PyxDialog::certFolder_ = nullptr;

TEST_F(PyxDialog, ChooseWrongThenRightPassword) {
  PtyChild child({PYX_PATH, "load", "--dialog"});
  // The text stops after the 2, so it checks the number of entries without depending on the rest
  // of the prompt. The list is printed before the prompt, so it is complete once this returns.
  ASSERT_TRUE(child.WaitFor("Choose a certificate (1-2")) << child.output();
  EXPECT_NE(child.output().find("[EXPIRED]"), std::string::npos)
      << child.output();
  // The valid certificate: the one whose line carries no EXPIRED mark.
  const std::string& list = child.output();
  // The UTF-8 bytes of the name in the default certificate's subject.
  const std::size_t hong = list.find("\xED\x99\x8D\xEA\xB8\xB8\xEB\x8F\x99");
  ASSERT_NE(hong, std::string::npos) << list;
  // Steps back from the name to the last ". " before it and takes the character in front: for "2.
  // CN=..." that is '2'. This reads a single digit, so it holds for lists of up to nine entries.
  const char pick = list[list.rfind(". ", hong) - 1];
  child.Send(std::string(1, pick) + "\n");
  ASSERT_TRUE(child.WaitFor("Password for")) << child.output();
  child.Send("not it\n");
  ASSERT_TRUE(child.WaitFor("Could not open the key")) << child.output();
  // Waiting for the second prompt makes sure the right password answers it and does not arrive
  // while the first try is still being handled.
  ASSERT_TRUE(child.WaitFor("(try 2 of 3)")) << child.output();
  child.Send(std::string(kPassword) + "\n");
  EXPECT_EQ(child.Wait(30000), 0) << child.output();
  EXPECT_NE(child.output().find("certID: "), std::string::npos)
      << child.output();
  EXPECT_NE(child.output().find("subject: CN=\xED\x99\x8D"), std::string::npos);
  EXPECT_EQ(child.output().find(kPassword), std::string::npos)
      << "password echoed";
}

TEST_F(PyxDialog, CancelGivesTheLibrarysCode) {
  PtyChild child({PYX_PATH, "load", "--dialog"});
  ASSERT_TRUE(child.WaitFor("Choose a certificate")) << child.output();
  child.Send("q\n");
  EXPECT_EQ(child.Wait(30000), 1) << child.output();
  EXPECT_NE(child.output().find(": 2001 "), std::string::npos)
      << child.output();
}

// With this policy the refusal comes right after the choice, before a password is asked. Without a
// policy file it comes only after the right password, as
// ExpiredWrongPasswordAndBadKeyReadDifferently shows.
TEST_F(PyxDialog, PolicyRefusesTheExpiredCertificate) {
  PtyChild child(
      {PYX_PATH, "load", "--dialog", "--policy-file", *dir_ + "/policy.ini"});
  ASSERT_TRUE(child.WaitFor("[EXPIRED, not allowed]")) << child.output();
  ASSERT_TRUE(child.WaitFor("Choose a certificate")) << child.output();
  const std::string& list = child.output();
  const std::size_t old = list.find("Old User");
  ASSERT_NE(old, std::string::npos) << list;
  const char pick = list[list.rfind(". ", old) - 1];
  child.Send(std::string(1, pick) + "\n");
  ASSERT_TRUE(child.WaitFor("expired certificates are not allowed"))
      << child.output();
  // An empty line gives up, and the run then ends with status 1.
  child.Send("\n");
  EXPECT_EQ(child.Wait(30000), 1) << child.output();
}

TEST_F(PyxDialog, ListAndSelectFromTheStore) {
  const std::string pw = *dir_ + "/pw";
  ToolResult r = RunTool({PYX_PATH, "list", "--json"}, "", 60000, true);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"index\":2,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"expired\":true"), std::string::npos) << r.out;
  // The path is compared as it stands, which works as long as it holds no character that JSON
  // would escape.
  EXPECT_NE(r.out.find("\"folder\":\"" + *certFolder_ + "\""),
            std::string::npos)
      << r.out;
  // The serial as openssl reads it (hex), given to --select with 0x.
  if (const std::optional<std::string> openssl = FindOnPath("openssl")) {
    const ToolResult o =
        RunTool({*openssl, "x509", "-inform", "DER", "-noout", "-serial",
                 "-in", *certFolder_ + "/signCert.der"});
    ASSERT_EQ(o.status, 0) << o.err;
    // Cuts the value out of a line such as "serial=1F": '=' is at 6 and the newline at 9, so the
    // length is 9 - 6 - 1 = 2 and the selector becomes "0x1F".
    const std::string hex = "0x" + o.out.substr(o.out.find('=') + 1,
                                                o.out.find('\n') -
                                                    o.out.find('=') - 1);
    r = RunTool({PYX_PATH, "load", "--select", hex, "--password-file", pw}, "",
                60000, true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("subject: CN=\xED\x99\x8D"), std::string::npos)
        << r.out;
    // The label "serial: " is 8 characters long. What follows still holds the rest of the output,
    // so the next call cuts it at the newline.
    const std::string serial = r.out.substr(r.out.find("serial: ") + 8);
    // The decimal serial the Engine shows selects the same certificate.
    r = RunTool({PYX_PATH, "load", "--select",
                 serial.substr(0, serial.find('\n')), "--password-file", pw},
                "", 60000, true);
    EXPECT_EQ(r.status, 0) << r.err;
  }
  struct Case {
    const char* selector;
    int status;
    const char* expect;
  };
  // The rows cover a match that ignores case, a match on non-ASCII text, a text that fits both
  // certificates and one that fits none. The last two must end with status 2 instead of picking an
  // entry.
  const Case kTests[] = {
      {"old user", 0, "subject: CN=Old User"},
      {"\xED\x99\x8D\xEA\xB8\xB8\xEB\x8F\x99", 0, "subject: CN=\xED\x99\x8D"},
      {"WendrelTestCA", 2, "matches several"},
      {"nobody", 2, "no certificate of the store matches"},
  };
  for (const Case& c : kTests) {
    SCOPED_TRACE(c.selector);
    // --allow-expired is needed for the "old user" row, which has to load the expired certificate
    // with status 0.
    r = RunTool({PYX_PATH, "load", "--select", c.selector, "--password-file",
                 pw, "--allow-expired"},
                "", 60000, true);
    EXPECT_EQ(r.status, c.status) << r.err;
    // Both streams are searched together, so one expected text serves the rows that succeed and
    // the rows that fail.
    EXPECT_NE((r.out + r.err).find(c.expect), std::string::npos)
        << r.out << r.err;
  }
  // Positions follow the list.
  r = RunTool({PYX_PATH, "list"}, "", 60000, true);
  const std::size_t old = r.out.find("Old User");
  ASSERT_NE(old, std::string::npos) << r.out;
  // The number is read from the plain list and handed to a different command, so list and info
  // must number the entries alike.
  const std::string position(1, r.out[r.out.rfind(". ", old) - 1]);
  r = RunTool({PYX_PATH, "info", "--field", "userDN", "--select", position,
               "--password-file", pw, "--allow-expired"},
              "", 60000, true);
  EXPECT_EQ(r.status, 0) << r.err;
  // Searching backwards from position 0 can match only at the very start, so this means "begins
  // with".
  EXPECT_EQ(r.out.rfind("CN=Old User", 0), 0u) << r.out;
}

// Uses its own folder, not the fixture's store, since it checks what a failed run leaves behind.
// The first run gets two different passwords and must create no user folder; the second, on the
// same path, must succeed.
TEST(NpkiKeygen, AsksThePasswordTwiceAndKeepsTheCaKeyAway) {
  char tmpl[] = "/tmp/pyx-keygen-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  {
    // No --password-file is given, so the tool has to ask on the terminal.
    PtyChild child({NPKI_KEYGEN_PATH, "--npki", dir + "/NPKI", "--no-km"});
    ASSERT_TRUE(child.WaitFor("Password: ")) << child.output();
    child.Send("first try\n");
    ASSERT_TRUE(child.WaitFor("Password again: ")) << child.output();
    child.Send("first trz\n");
    EXPECT_EQ(child.Wait(30000), 1) << child.output();
    EXPECT_NE(child.output().find("differ"), std::string::npos)
        << child.output();
  }
  // Has to be checked between the two runs, because the second one creates this folder.
  EXPECT_FALSE(fs::exists(dir + "/NPKI/WendrelTestCA/USER"));
  {
    PtyChild child({NPKI_KEYGEN_PATH, "--npki", dir + "/NPKI", "--no-km"});
    ASSERT_TRUE(child.WaitFor("Password: ")) << child.output();
    child.Send("same twice\n");
    ASSERT_TRUE(child.WaitFor("Password again: ")) << child.output();
    child.Send("same twice\n");
    EXPECT_EQ(child.Wait(30000), 0) << child.output();
  }
  EXPECT_TRUE(fs::exists(dir + "/NPKI/WendrelTestCA/USER"));
  for (const auto& e : fs::recursive_directory_iterator(dir + "/NPKI")) {
    EXPECT_NE(e.path().filename(), "ca-key.pem") << e.path();
  }
  // With no --ca-dir the CA key goes into a folder beside the store, named after it with "-ca"
  // added, and so is not handed on with the store.
  EXPECT_TRUE(fs::exists(dir + "/NPKI-ca/WendrelTestCA/ca-key.pem"));
  fs::remove_all(dir);
}

// Picks the entry whose subject holds `name` from the list shown so far.
char PickOf(const std::string& list, const std::string& name) {
  const std::size_t at = list.find(name);
  // '0' is no valid choice, as the list starts at 1. A missing name therefore shows up as a failed
  // wait for the password prompt, with the output printed.
  return at == std::string::npos ? '0' : list[list.rfind(". ", at) - 1];
}

TEST_F(PyxDialog, ExpiredWrongPasswordAndBadKeyReadDifferently) {
  // A third entry whose key file is damaged, in a second store.
  const ToolResult made = RunTool(
      {NPKI_KEYGEN_PATH, "--npki", *dir_ + "/broken", "--password-file",
       *dir_ + "/pw", "--crl-url", "", "--ca-dir", *dir_ + "/ca", "--no-km",
       "--cn", "broken key()0001"});
  ASSERT_EQ(made.status, 0) << made.err;
  // Opening the stream empties the key file before the text is written. The certificate next to it
  // stays intact, so the entry is still listed and the fault appears only when the key is opened.
  std::ofstream(made.out.substr(0, made.out.find('\n')) + "/signPri.key")
      << "not a key";
  // The folder is added to the one under HOME, not used in its place: the prompt below offers 1-3.
  // The variable belongs to the whole process, so it is unset at the end for the tests that expect
  // two entries.
  setenv("QOR_NPKI_DIR", (*dir_ + "/broken").c_str(), 1);
  struct Case {
    const char* name;
    const char* subject;
    std::string password;
    const char* message;
  };
  // Each row must give its own message. The expired certificate is tried with the right password,
  // so its refusal cannot be mistaken for a key that did not open.
  const Case kTests[] = {
      {"expired, right password", "Old User", kPassword,
       "the certificate has expired and expired certificates are not allowed"},
      {"wrong password", "\xED\x99\x8D\xEA\xB8\xB8\xEB\x8F\x99", "not it",
       "Could not open the key: wrong password. Try again."},
      {"unreadable key", "broken", kPassword, "The key file cannot be used:"},
  };
  std::vector<std::string> seen;
  for (const Case& c : kTests) {
    SCOPED_TRACE(c.name);
    PtyChild child({PYX_PATH, "load", "--dialog"});
    ASSERT_TRUE(child.WaitFor("Choose a certificate (1-3")) << child.output();
    child.Send(std::string(1, PickOf(child.output(), c.subject)) + "\n");
    ASSERT_TRUE(child.WaitFor("Password for")) << child.output();
    child.Send(c.password + "\n");
    ASSERT_TRUE(child.WaitFor(c.message)) << child.output();
    seen.push_back(c.message);
    // Only a wrong password leads to another prompt, so only this row needs an empty line to end;
    // the others finish by themselves. The name is made a std::string because == on two char
    // pointers compares addresses.
    if (std::string(c.name) == "wrong password") {
      child.Send("\n");  // cancel the next try
    }
    EXPECT_EQ(child.Wait(30000), 1) << child.output();
  }
  unsetenv("QOR_NPKI_DIR");
}

// A store's names are shown one line each: a folder named to look like a
// second entry shows its control bytes escaped. An entry whose key is over
// 1 MiB is left out of the list and of --select, with a note.
TEST_F(PyxDialog, ListShowsNamesSafelyAndLeavesOutHugeKeys) {
  const std::string store = *dir_ + "/odd-store";
  // Makes one entry in the odd store and returns its folder. It uses EXPECT because an ASSERT
  // returns without a value, which does not compile in a lambda that returns a string.
  const auto make = [&](const char* cn) {
    const ToolResult r = RunTool(
        {NPKI_KEYGEN_PATH, "--npki", store, "--password-file", *dir_ + "/pw",
         "--crl-url", "", "--ca-dir", *dir_ + "/ca", "--no-km", "--cn", cn});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out.substr(0, r.out.find('\n'));
  };
  const std::string made = make("odd folder()0001");
  // Printed raw, the newline would put "2. CN=Trusted Bank" at the start of a line, just like a
  // real second entry.
  const std::string fake = "x\n2. CN=Trusted Bank,O=Bank";
  const std::string odd = fs::path(made).parent_path().string() + "/" + fake;
  fs::rename(made, odd);
  const std::string huge = make("huge key()0002");
  // 1048577 bytes, one more than 1 MiB, so the file is just over the limit.
  fs::resize_file(huge + "/signPri.key", (1 << 20) + 1);
  setenv("QOR_NPKI_DIR", store.c_str(), 1);

  ToolResult r = RunTool({PYX_PATH, "list"}, "", 60000, true);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("\n2. CN=Trusted Bank"), std::string::npos) << r.out;
  // The newline appears as the three characters \0A; the 2 after them belongs to the folder name.
  EXPECT_NE(r.out.find("   folder:  " + fs::path(odd).parent_path().string() +
                       "/x\\0A2. CN=Trusted Bank,O=Bank\n"),
            std::string::npos)
      << r.out;
  // The entry itself is still listed, because its subject comes from the certificate and not from
  // the folder name.
  EXPECT_NE(r.out.find("odd folder"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("huge key"), std::string::npos) << r.out;
  const std::string note =
      "pyx: left out a certificate of the store: cannot "
      "read " +
      huge +
      "/signPri.key: it is larger than "
      "1 MiB\n";
  EXPECT_NE(r.err.find(note), std::string::npos) << r.err;
  // JSON carries the folder's real name.
  r = RunTool({PYX_PATH, "list", "--json"}, "", 60000, true);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("/x\\n2. CN=Trusted Bank,O=Bank\""), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("huge key"), std::string::npos) << r.out;
  // --select never reaches the huge key.
  r = RunTool({PYX_PATH, "load", "--select", "huge key", "--password-file",
               *dir_ + "/pw"},
              "", 60000, true);
  EXPECT_EQ(r.status, 2) << r.err;
  // The note appears here too, so a user whose selector finds nothing can see that an entry was
  // left out.
  EXPECT_NE(r.err.find(note), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("no certificate of the store matches \"huge key\""),
            std::string::npos)
      << r.err;
  unsetenv("QOR_NPKI_DIR");
}

TEST_F(PyxDialog, CancelSaysCancelledInTheTerminalsWords) {
  PtyChild child({PYX_PATH, "load", "--dialog"});
  ASSERT_TRUE(child.WaitFor("Choose a certificate")) << child.output();
  child.Send("q\n");
  EXPECT_EQ(child.Wait(30000), 1) << child.output();
  EXPECT_NE(child.output().find("Cancelled."), std::string::npos)
      << child.output();
  // The library's cancel answer is EUC-KR: it never reaches the terminal as
  // such ("인증서" in CP949), only pyx's UTF-8 rendering of its code.
  EXPECT_EQ(child.output().find("\xC0\xCE\xC1\xF5\xBC\xAD"), std::string::npos)
      << child.output();
  EXPECT_NE(child.output().find(
                "2001 \xEC\x9D\xB8\xEC\xA6\x9D\xEC\x84\x9C"),
            std::string::npos)
      << child.output();
}

TEST_F(PyxDialog, EmptyListSaysWhereAndWhatThePolicyHid) {
  fs::create_directories(*dir_ + "/strict");
  // Neither test certificate carries this policy, and anyView=N hides those that do not fit.
  // allowExpired=Y rules out expiry as the reason, so the count of 2 below comes from the policy
  // alone.
  std::ofstream(*dir_ + "/strict/policy.ini")
      << "[CERTIFICATE]\nanyView=N\nusePolicy=1.2.410.200004.5.9.9.9\n"
         "allowExpired=Y\n";
  PtyChild child(
      {PYX_PATH, "load", "--dialog", "--policy-file",
                  *dir_ + "/strict/policy.ini"});
  // Nothing is sent: with an empty list the dialog must end by itself.
  EXPECT_EQ(child.Wait(30000), 1) << child.output();
  EXPECT_NE(child.output().find("No certificate found in " +
                                std::string(getenv("HOME")) + "/NPKI."),
            std::string::npos)
      << child.output();
  EXPECT_NE(child.output().find("2 certificates are hidden by the policy."),
            std::string::npos)
      << child.output();
}

// pyx's own password prompt, without the dialog.
TEST_F(PyxDialog, TerminalPasswordIsNotEchoed) {
  PtyChild child({PYX_PATH, "load", "--cert", *certFolder_ + "/signCert.der",
                  "--key", *certFolder_ + "/signPri.key"});
  ASSERT_TRUE(child.WaitFor("Password for the key: ")) << child.output();
  child.Send(std::string(kPassword) + "\n");
  EXPECT_EQ(child.Wait(30000), 0) << child.output();
  EXPECT_NE(child.output().find("certID: "), std::string::npos)
      << child.output();
  EXPECT_EQ(child.output().find(kPassword), std::string::npos)
      << "password echoed";
}

TEST_F(PyxDialog, CtrlCAtThePasswordPromptRestoresEcho) {
  // The shell survives the Ctrl-C (a trap, not an ignore, so pyx gets the
  // default action) and then shows the terminal's settings.
  const std::string script = std::string("trap true INT; '") + PYX_PATH +
                             "' load --cert '" + *certFolder_ +
                             "/signCert.der' --key '" + *certFolder_ +
                             "/signPri.key'; stty -a";
  PtyChild child({"/bin/sh", "-c", script});
  ASSERT_TRUE(child.WaitFor("Password for the key: ")) << child.output();
  // The terminal turns this byte into an interrupt signal for the foreground processes, so pyx
  // must leave signal keys on while echo is off.
  child.Send("\x03");
  // This is the status of stty, the last command of the script, not that of pyx.
  EXPECT_EQ(child.Wait(30000), 0) << child.output();
  // The spaces matter: with echo off stty prints "-echo", which this text does not match.
  EXPECT_NE(child.output().find(" echo "), std::string::npos)
      << "echo left off after Ctrl-C: " << child.output();
}

}  // namespace
}  // namespace pyx
