// The selection flow: list, pick, password with bounded tries, load.
#ifndef TAVLO_DIALOG_CHOOSER_H_
#define TAVLO_DIALOG_CHOOSER_H_

#include <optional>
#include <string>
#include <string_view>

#include "engine_port.h"
#include "front.h"

namespace tavlo {

inline constexpr int kMaxPasswordTries = 3;
inline constexpr int kMaxInvalidChoices = 5;

// Runs one selection. `allowExpired` is the policy value the host library
// passed ("Y", "y", "N", "n" or empty). Returns the identifier of the loaded
// certificate, or nothing when the user cancelled or gave up.
std::optional<std::string> RunChooser(ChooserFront& front, EnginePort& engine,
                                      std::string_view allowExpired);

// The same selection in a form: the list stays in view, every failure is
// told in the form's status and the user tries again (another certificate
// or another password) until a load succeeds or the user cancels. An empty
// or unreadable list is shown too and waits for the cancel.
std::optional<std::string> RunFormChooser(FormFront& front, EnginePort& engine,
                                          std::string_view allowExpired);

}  // namespace tavlo

#endif  // TAVLO_DIALOG_CHOOSER_H_
