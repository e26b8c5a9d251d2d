#include "chooser.h"

#include <string>
#include <utility>
#include <vector>

namespace tavlo {
namespace {

// Identifiers travel back through the host library's answers; anything this
// long is not an identifier the Engine meant to give.
constexpr std::size_t kMaxCertIDLength = 4096;

bool IsNo(std::string_view v) { return v == "N" || v == "n"; }

// Plain ASCII, so it reads the same in every terminal encoding.
constexpr std::string_view kCancelledMessage = "Cancelled.";

// Says where the Engine looked and what the policy kept back, when the
// Engine tells.
std::string NothingFoundMessage(const CertList& list) {
  std::string message = "No certificate found";
  if (!list.folders.empty()) {
    message += " in ";
    for (std::size_t i = 0; i < list.folders.size(); ++i) {
      message += (i == 0 ? "" : ", ") + Printable(list.folders[i]);
    }
  }
  message += ".";
  if (list.hiddenByPolicy > 0) {
    message +=
        " " + std::to_string(list.hiddenByPolicy) +
        (list.hiddenByPolicy == 1 ? " certificate is" : " certificates are") +
        " hidden by the policy.";
  }
  return message;
}

// Returns the chosen entry's index, or nothing on cancel.
std::optional<std::size_t> PickEntry(ChooserFront& front,
                                     const std::vector<CertEntry>& certs,
                                     bool expiredRefused) {
  int invalid = 0;
  while (true) {
    const Choice choice = front.AskChoice(certs.size());
    if (choice.kind == Choice::kCancelled) {
      front.ShowMessage(kCancelledMessage);
      return std::nullopt;
    }
    std::string complaint;
    if (choice.kind == Choice::kInvalid || choice.index >= certs.size()) {
      complaint = "Type a number from 1 to " + std::to_string(certs.size()) +
                  ", or q to cancel.";
    } else if (certs[choice.index].expired && expiredRefused) {
      complaint =
          "That certificate has expired, and expired certificates are not "
          "allowed here.";
    } else {
      return choice.index;
    }
    if (++invalid >= kMaxInvalidChoices) {
      front.ShowMessage("No certificate chosen; cancelled.");
      return std::nullopt;
    }
    front.ShowMessage(complaint);
  }
}

// Passes the policy on and lists. The Engine must know the setting before
// it lists (it marks expired entries) and before it loads (it may refuse an
// expired certificate). An empty value means no policy file was read: the
// Engine keeps whatever the application set.
CertList ListWithPolicy(EnginePort& engine, std::string_view allowExpired) {
  if (!allowExpired.empty()) {
    engine.SetAllowExpired(allowExpired);
  }
  return engine.ListCertificates();
}

// An identifier the chooser can hand back; one that is not is given back
// to the Engine.
bool UsableIdentifier(EnginePort& engine, const std::string& certID) {
  if (certID.size() > kMaxCertIDLength) {
    engine.Release(certID);
    return false;
  }
  return true;
}

FormStatus::Kind StatusOfFailure(LoadFailure failure) {
  switch (failure) {
    case LoadFailure::kWrongPassword:
      return FormStatus::kWrongPassword;
    case LoadFailure::kExpired:
      return FormStatus::kExpiredRefused;
    case LoadFailure::kUnreadableKey:
      return FormStatus::kUnusableKey;
    case LoadFailure::kUnreadableCert:
      return FormStatus::kUnreadableCert;
    case LoadFailure::kNone:
    case LoadFailure::kUnknown:
      break;
  }
  return FormStatus::kLoadFailed;
}

}  // namespace

std::optional<std::string> RunChooser(ChooserFront& front, EnginePort& engine,
                                      std::string_view allowExpired) {
  const CertList list = ListWithPolicy(engine, allowExpired);
  if (!list.ok) {
    front.ShowMessage("Cannot list the certificates: " + Printable(list.error));
    return std::nullopt;
  }
  if (list.entries.empty()) {
    front.ShowMessage(NothingFoundMessage(list));
    return std::nullopt;
  }
  const bool expiredRefused = IsNo(allowExpired);
  front.ShowCertificates(list.entries, expiredRefused);
  const std::optional<std::size_t> index =
      PickEntry(front, list.entries, expiredRefused);
  if (!index) {
    return std::nullopt;
  }
  const CertEntry& cert = list.entries[*index];
  for (int attempt = 1; attempt <= kMaxPasswordTries; ++attempt) {
    LoadResult loaded;
    {
      SecretBuffer password;
      if (!front.AskPassword(cert, attempt, kMaxPasswordTries, password)) {
        front.ShowMessage(kCancelledMessage);
        return std::nullopt;
      }
      loaded = engine.Load(cert, password);
    }
    if (loaded.certID) {
      if (!UsableIdentifier(engine, *loaded.certID)) {
        front.ShowMessage("The Engine gave an unusable identifier.");
        return std::nullopt;
      }
      return loaded.certID;
    }
    switch (loaded.failure) {
      case LoadFailure::kExpired:
        // The password was right; another try cannot help.
        front.ShowMessage(
            "The password is right, but the certificate has expired and "
            "expired certificates are not allowed here.");
        return std::nullopt;
      case LoadFailure::kUnreadableKey:
        front.ShowMessage("The key file cannot be used: " +
                          Printable(loaded.error));
        return std::nullopt;
      case LoadFailure::kUnreadableCert:
        front.ShowMessage("The certificate file cannot be read: " +
                          Printable(loaded.error));
        return std::nullopt;
      case LoadFailure::kWrongPassword:
      case LoadFailure::kNone:
      case LoadFailure::kUnknown:
        break;
    }
    std::string message =
        loaded.failure == LoadFailure::kWrongPassword
            ? std::string("Could not open the key: wrong password.")
            : "Could not open the key: " + Printable(loaded.error);
    if (attempt < kMaxPasswordTries) {
      message += " Try again.";
    }
    front.ShowMessage(message);
  }
  front.ShowMessage("Too many failed attempts; cancelled.");
  return std::nullopt;
}

std::optional<std::string> RunFormChooser(FormFront& front, EnginePort& engine,
                                          std::string_view allowExpired) {
  const CertList list = ListWithPolicy(engine, allowExpired);
  const bool expiredRefused = IsNo(allowExpired);
  const std::vector<CertEntry> none;
  front.ShowCertificates(list.ok ? list.entries : none, expiredRefused);
  if (!list.ok) {
    front.ShowStatus({FormStatus::kListFailed, Printable(list.error), {}, 0});
  } else if (list.entries.empty()) {
    std::vector<std::string> folders;
    for (const std::string& f : list.folders) {
      folders.push_back(Printable(f));
    }
    front.ShowStatus({FormStatus::kNothingFound,
                      {},
                      std::move(folders),
                      list.hiddenByPolicy});
  }
  while (true) {
    FormStatus status;
    {
      SecretBuffer password;
      const Choice choice = front.AwaitChoice(password);
      if (choice.kind == Choice::kCancelled) {
        return std::nullopt;
      }
      if (!list.ok || list.entries.empty()) {
        continue;  // nothing to choose; only a cancel ends this form
      }
      if (choice.kind != Choice::kPicked ||
          choice.index >= list.entries.size()) {
        status.kind = FormStatus::kChooseOne;
      } else if (list.entries[choice.index].expired && expiredRefused) {
        // Refused before the password reaches the Engine.
        status.kind = FormStatus::kExpiredRefused;
      } else if (password.empty()) {
        status.kind = FormStatus::kNoPassword;
      } else {
        LoadResult loaded = engine.Load(list.entries[choice.index], password);
        if (loaded.certID) {
          if (UsableIdentifier(engine, *loaded.certID)) {
            return loaded.certID;
          }
          status.kind = FormStatus::kBadIdentifier;
        } else {
          status.kind = StatusOfFailure(loaded.failure);
          status.detail = Printable(loaded.error);
        }
      }
    }  // the password is wiped before the user sees the outcome
    front.ShowStatus(status);
  }
}

}  // namespace tavlo
