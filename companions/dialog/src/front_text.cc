/*
 * Builds the prompts and the certificate list as strings and turns a typed line back into a
 * Choice, doing no input or output itself. The list numbers entries from 1 while Choice carries a
 * zero-based index, so CertificateListText and ParseChoice must shift by the same one. Certificate
 * texts pass through Printable before they join the output.
 */
#include "front_text.h"

#include <cctype>

namespace tavlo {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) {
    s.remove_prefix(1);
  }
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) {
    s.remove_suffix(1);
  }
  return s;
}

}  // namespace

std::string CertificateListText(const std::vector<CertEntry>& certs,
                                bool expiredRefused) {
  std::string out = "\nCertificates:\n";
  for (std::size_t i = 0; i < certs.size(); ++i) {
    const CertEntry& c = certs[i];
    out += "  " + std::to_string(i + 1) + ". " + Printable(c.subject) + "\n";
    out += "     Issuer: " + Printable(c.issuer) + "\n";
    std::string policy = Printable(c.policyName);
    // Gives "name (policy)" when both are set, the policy alone without a name, and "-" below when
    // both are empty.
    if (!c.policy.empty()) {
      policy += policy.empty() ? Printable(c.policy)
                               : " (" + Printable(c.policy) + ")";
    }
    out += "     Policy: " + (policy.empty() ? "-" : policy) + "\n";
    out += "     Valid:  " + Printable(c.validFrom) + " to " +
           Printable(c.validTo);
    if (c.expired) {
      out += expiredRefused ? "  [EXPIRED, not allowed]" : "  [EXPIRED]";
    }
    out += "\n";
  }
  return out;
}

std::string ChoicePrompt(std::size_t count) {
  return "Choose a certificate (1-" + std::to_string(count) +
         ", q or empty to cancel): ";
}

Choice ParseChoice(std::string_view line, std::size_t count) {
  const std::string_view t = Trim(line);
  if (t.empty() || t == "q" || t == "Q" || t == "quit") {
    return {Choice::kCancelled, 0};
  }
  // At most six digits keep the value within 999999, so stoul cannot overflow and throw; the digit
  // check also turns away "-1" and "+2", which stoul would accept.
  if (t.size() > 6 || t.find_first_not_of("0123456789") != std::string::npos) {
    return {Choice::kInvalid, 0};
  }
  const std::size_t n = std::stoul(std::string(t));
  // With a count of 3, "3" gives index 2, while "0" and "4" are invalid.
  if (n < 1 || n > count) {
    return {Choice::kInvalid, 0};
  }
  return {Choice::kPicked, n - 1};
}

std::string PasswordPrompt(const CertEntry& cert, int attempt,
                           int maxAttempts) {
  std::string prompt = "Password for " + Printable(cert.subject);
  if (attempt > 1) {
    prompt += " (try " + std::to_string(attempt) + " of " +
              std::to_string(maxAttempts) + ")";
  }
  prompt += ", empty to cancel: ";
  return prompt;
}

}  // namespace tavlo
