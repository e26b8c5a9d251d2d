// The flow that every text front shares: the list, the choice prompt and the
// password prompt, over three things a front does on its own device: write
// UTF-8, read a line, read a secret with echo off.
#ifndef TAVLO_DIALOG_LINE_FRONT_H_
#define TAVLO_DIALOG_LINE_FRONT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "front.h"

namespace tavlo {

class LineFront : public ChooserFront {
 public:
  void ShowCertificates(const std::vector<CertEntry>& certs,
                        bool expiredRefused) final;
  Choice AskChoice(std::size_t count) final;
  bool AskPassword(const CertEntry& cert, int attempt, int maxAttempts,
                   SecretBuffer& out) final;
  void ShowMessage(std::string_view text) final;

 protected:
  virtual void Write(std::string_view utf8) = 0;
  // One line without its end; false at the end of input or on an error.
  virtual bool ReadLine(std::string& line) = 0;
  // Shows `prompt` and reads a line without echo; false when the user
  // cancels or the input ends.
  virtual bool ReadSecret(std::string_view prompt, SecretBuffer& out) = 0;
};

}  // namespace tavlo

#endif  // TAVLO_DIALOG_LINE_FRONT_H_
