/*
 * Pins down the text side of certificate selection: how a typed line becomes a choice, and the
 * exact wording of the list and prompts. The tests pass literal input to the text functions and
 * compare the results, whole strings for the list and prompts, so a changed space or comma fails
 * here. No terminal is needed.
 */
#include "front_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tavlo {
namespace {

TEST(FrontText, ParseChoice) {
  struct Case {
    const char* line;
    Choice::Kind kind;
    std::size_t index;
  };
  // Typed numbers count from 1 and the index from 0: with three entries, " 3 \r" loses its blanks
  // and carriage return and gives index 2.
  const Case cases[] = {
      {"1", Choice::kPicked, 0},        {" 3 \r", Choice::kPicked, 2},
      {"03", Choice::kPicked, 2},       {"", Choice::kCancelled, 0},
      {"  ", Choice::kCancelled, 0},    {"q", Choice::kCancelled, 0},
      {"Q", Choice::kCancelled, 0},     {"quit", Choice::kCancelled, 0},
      {"0", Choice::kInvalid, 0},       {"4", Choice::kInvalid, 0},
      {"-1", Choice::kInvalid, 0},      {"1a", Choice::kInvalid, 0},
      {"1234567", Choice::kInvalid, 0}, {"quitx", Choice::kInvalid, 0},
  };
  for (const Case& c : cases) {
    const Choice got = ParseChoice(c.line, 3);
    EXPECT_EQ(got.kind, c.kind) << "[" << c.line << "]";
    // The index column is filler for cancelled and invalid lines, so it is not compared there.
    if (c.kind == Choice::kPicked) {
      EXPECT_EQ(got.index, c.index) << "[" << c.line << "]";
    }
  }
}

TEST(FrontText, ListMarksExpiredAndHidesControlBytes) {
  CertEntry fresh;
  fresh.subject = "CN=홍길동";
  fresh.issuer = "CN=Demo CA";
  fresh.policy = "1.2.3";
  fresh.policyName = "Personal";
  fresh.validFrom = "2026-01-01";
  fresh.validTo = "2027-01-01";
  CertEntry old;
  // The escape byte must print as ?, or a subject could control the terminal.
  old.subject = "CN=Old\x1b[2J";
  old.policy = "1.2.3";
  old.expired = true;
  const std::string both =
      "\nCertificates:\n"
      "  1. CN=홍길동\n"
      "     Issuer: CN=Demo CA\n"
      "     Policy: Personal (1.2.3)\n"
      "     Valid:  2026-01-01 to 2027-01-01\n"
      "  2. CN=Old?[2J\n"
      "     Issuer: \n"
      "     Policy: 1.2.3\n"
      "     Valid:   to ";
  EXPECT_EQ(CertificateListText({fresh, old}, false), both + "  [EXPIRED]\n");
  EXPECT_EQ(CertificateListText({fresh, old}, true),
            both + "  [EXPIRED, not allowed]\n");
}

TEST(FrontText, Prompts) {
  CertEntry cert;
  cert.subject = "CN=A\x07";
  EXPECT_EQ(ChoicePrompt(2),
            "Choose a certificate (1-2, q or empty to cancel): ");
  // The first try shows no count.
  EXPECT_EQ(PasswordPrompt(cert, 1, 3),
            "Password for CN=A?, empty to cancel: ");
  EXPECT_EQ(PasswordPrompt(cert, 2, 3),
            "Password for CN=A? (try 2 of 3), empty to cancel: ");
}

}  // namespace
}  // namespace tavlo
