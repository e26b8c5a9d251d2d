/*
 * Tests the command-line parser by calling ParseOptions and ParseMode directly. One test runs a
 * table of argument lists and looks only at whether each is accepted and whether an error text
 * comes with it. The others read parsed fields back and pin the spelling of the mode names.
 */
#include "options.h"

#include <gtest/gtest.h>

namespace tsa {
namespace {

struct OptionCase {
  const char* name;
  std::vector<std::string> args;
  // Drives both checks of a row: true needs a value and an empty error, false needs no value and
  // some error text.
  bool ok;
};

TEST(OptionsTest, AcceptsTheDocumentedCommandLinesOnly) {
  // Apart from the rows about the folder itself, each refused row also passes a valid --state-dir,
  // so a missing folder cannot be what gets it refused. 65536 is one above the highest port,
  // 65535.
  const OptionCase kTests[] = {
      {"state dir only", {"--state-dir", "/tmp/s"}, true},
      {"serve dir only", {"--serve-dir", "/tmp/f"}, true},
      {"everything",
       {"--listen", "127.0.0.1:0", "--state-dir", "s", "--user", "u",
        "--password-file", "p", "--mode", "bad-nonce", "--serve-dir", "f"},
       true},
      {"neither folder", {"--listen", "127.0.0.1:0"}, false},
      {"user without password file",
       {"--state-dir", "s", "--user", "u"},
       false},
      {"password file without user",
       {"--state-dir", "s", "--password-file", "p"},
       false},
      {"user with colon",
       {"--state-dir", "s", "--user", "a:b", "--password-file", "p"},
       false},
      {"unknown mode", {"--state-dir", "s", "--mode", "sloppy"}, false},
      {"missing value", {"--state-dir"}, false},
      {"unknown flag", {"--state-dir", "s", "--verbose", "1"}, false},
      {"host name instead of address",
       {"--state-dir", "s", "--listen", "localhost:80"},
       false},
      {"port too large",
       {"--state-dir", "s", "--listen", "127.0.0.1:65536"},
       false},
      {"port not a number",
       {"--state-dir", "s", "--listen", "127.0.0.1:http"},
       false},
      {"no port", {"--state-dir", "s", "--listen", "127.0.0.1"}, false},
  };
  for (const OptionCase& test : kTests) {
    SCOPED_TRACE(test.name);
    // Fresh for each row, so a message left by an earlier row cannot satisfy the check on
    // error.empty().
    std::string error;
    const std::optional<Options> options = ParseOptions(test.args, &error);
    EXPECT_EQ(options.has_value(), test.ok) << error;
    EXPECT_EQ(error.empty(), test.ok);
  }
}

TEST(OptionsTest, KeepsTheValuesGiven) {
  std::string error;
  const std::optional<Options> options = ParseOptions(
      {"--listen", "127.0.0.2:8080", "--state-dir", "s", "--mode", "reject"},
      &error);
  // ASSERT rather than EXPECT: the lines below dereference the optional, which must not happen
  // when it is empty.
  ASSERT_TRUE(options.has_value()) << error;
  EXPECT_EQ(options->host, "127.0.0.2");
  EXPECT_EQ(options->port, 8080);
  EXPECT_EQ(options->stateDir, "s");
  EXPECT_EQ(options->mode, Mode::kReject);
}

TEST(OptionsTest, ModeNames) {
  const std::pair<const char*, Mode> kTests[] = {
      {"good", Mode::kGood},
      {"bad-nonce", Mode::kBadNonce},
      {"bad-imprint", Mode::kBadImprint},
      {"bad-signature", Mode::kBadSignature},
      {"reject", Mode::kReject},
  };
  for (const auto& [name, mode] : kTests) {
    SCOPED_TRACE(name);
    // An empty optional compares unequal to every Mode, so a name that is not recognised fails
    // here too.
    EXPECT_EQ(ParseMode(name), mode);
  }
  // Mode names are case-sensitive: "good" is accepted above, "Good" is not.
  EXPECT_FALSE(ParseMode("Good").has_value());
}

}  // namespace
}  // namespace tsa
