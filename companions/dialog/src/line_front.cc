/*
 * Joins the shared texts to the device calls a derived front supplies; a failed read or an empty
 * password comes back as a cancel.
 */
#include "line_front.h"

#include "front_text.h"

namespace tavlo {

void LineFront::ShowCertificates(const std::vector<CertEntry>& certs,
                                 bool expiredRefused) {
  Write(CertificateListText(certs, expiredRefused));
}

Choice LineFront::AskChoice(std::size_t count) {
  Write(ChoicePrompt(count));
  std::string line;
  if (!ReadLine(line)) {
    Write("\n");
    return {Choice::kCancelled, 0};
  }
  return ParseChoice(line, count);
}

bool LineFront::AskPassword(const CertEntry& cert, int attempt,
                            int maxAttempts, SecretBuffer& out) {
  const bool ok = ReadSecret(PasswordPrompt(cert, attempt, maxAttempts), out);
  // With echo off the typed Enter does not show, so the cursor would stay on the prompt line.
  Write("\n");
  if (!ok || out.empty()) {
    out.Wipe();
    return false;
  }
  return true;
}

void LineFront::ShowMessage(std::string_view text) {
  Write(std::string(text) + "\n");
}

}  // namespace tavlo
