// The Engine's error numbers for a failed load (Engine README, ordinal 9),
// sorted into what the user must be told apart.
#include "engine_port.h"

namespace tavlo {

LoadFailure ClassifyLoadFailure(std::string_view engineCode) {
  if (engineCode == "368771588") {  // 0x15FB0204
    return LoadFailure::kWrongPassword;
  }
  if (engineCode == "368771590") {  // 0x15FB0206
    return LoadFailure::kExpired;
  }
  if (engineCode == "368771586" ||  // 0x15FB0202 key format
      engineCode == "368771587" ||  // 0x15FB0203 key encryption
      engineCode == "368771589" ||  // 0x15FB0205 key of another certificate
      engineCode == "368709632") {  // 0x15FA1000 file unreadable
    return LoadFailure::kUnreadableKey;
  }
  if (engineCode == "368771585") {  // 0x15FB0201
    return LoadFailure::kUnreadableCert;
  }
  return LoadFailure::kUnknown;
}

}  // namespace tavlo
