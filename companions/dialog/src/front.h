// The user-facing half of the chooser: a line front (the terminal or the
// console), which asks one question after another, or a form front (the
// window on Windows), which shows the list and the password field together.
// OpenFront picks the one this process can show.
#ifndef TAVLO_DIALOG_FRONT_H_
#define TAVLO_DIALOG_FRONT_H_

#include <cstddef>
#include <memory>
#include <string>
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

// What a form front tells the user next to the list, after the list was read
// or a choice was tried. The form stays open; the user tries again or
// cancels.
struct FormStatus {
  enum Kind {
    kNone,
    kListFailed,      // `detail` holds the reason
    kNothingFound,    // `folders` and `hiddenByPolicy` say where and why
    kChooseOne,       // OK with no certificate selected
    kNoPassword,      // OK with an empty password
    kExpiredRefused,  // expired, and the policy refuses expired ones
    kWrongPassword,
    kUnusableKey,     // `detail` holds the Engine's reason
    kUnreadableCert,  // likewise
    kLoadFailed,      // likewise
    kBadIdentifier,   // the Engine answered something that is no identifier
  };
  Kind kind = kNone;
  std::string detail;
  std::vector<std::string> folders;
  int hiddenByPolicy = 0;
};

class FormFront {
 public:
  virtual ~FormFront() = default;
  // Fills the list (which may be empty) and shows the form.
  virtual void ShowCertificates(const std::vector<CertEntry>& certs,
                                bool expiredRefused) = 0;
  // Waits until the user confirms (kPicked with the selected entry and the
  // typed password in `password`, which the form then clears), confirms
  // with nothing selected (kInvalid) or cancels (kCancelled).
  virtual Choice AwaitChoice(SecretBuffer& password) = 0;
  virtual void ShowStatus(const FormStatus& status) = 0;
};

// The terminal front (on /dev/tty, or the console on Windows), or null when
// the process has no controlling terminal or console (the chooser then
// cancels without asking anything).
std::unique_ptr<ChooserFront> OpenTtyFront();

// The selection window (Windows only), or null where no window can be made
// (no interactive desktop).
std::unique_ptr<FormFront> OpenWindowFront();

// The front this process can show: at most one of the two is set, and
// neither when nobody can be asked.
struct Fronts {
  std::unique_ptr<ChooserFront> line;
  std::unique_ptr<FormFront> form;
};
Fronts OpenFront();

}  // namespace tavlo

#endif  // TAVLO_DIALOG_FRONT_H_
