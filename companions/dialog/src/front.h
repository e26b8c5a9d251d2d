// The user-facing half of the chooser. The terminal front is the only one so
// far; a graphical front implements the same interface and OpenFront picks
// between them.
#ifndef TAVLO_DIALOG_FRONT_H_
#define TAVLO_DIALOG_FRONT_H_

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "cert_entry.h"
#include "secret.h"

namespace tavlo {

struct Choice {
  enum Kind { kPicked, kCancelled, kInvalid };
  Kind kind = kCancelled;
  std::size_t index = 0;  // zero-based, when kPicked
};

class ChooserFront {
 public:
  virtual ~ChooserFront() = default;
  // Shows the list. `expiredRefused` tells the front that expired entries
  // cannot be chosen, so it can say so next to them.
  virtual void ShowCertificates(const std::vector<CertEntry>& certs,
                                bool expiredRefused) = 0;
  // Asks for one of `count` entries.
  virtual Choice AskChoice(std::size_t count) = 0;
  // Asks for the password of `cert` without showing it. Returns false when
  // the user cancels; `out` then holds nothing.
  virtual bool AskPassword(const CertEntry& cert, int attempt, int maxAttempts,
                           SecretBuffer& out) = 0;
  virtual void ShowMessage(std::string_view text) = 0;
};

// The terminal front (on /dev/tty, or the console on Windows), or null when
// the process has no controlling terminal or console (the chooser then
// cancels without asking anything).
std::unique_ptr<ChooserFront> OpenTtyFront();

// The front to use for this process, or null when none can be shown.
std::unique_ptr<ChooserFront> OpenFront();

}  // namespace tavlo

#endif  // TAVLO_DIALOG_FRONT_H_
