// The buffer the chooser reads a password into.
#ifndef TAVLO_DIALOG_SECRET_H_
#define TAVLO_DIALOG_SECRET_H_

#include <cstddef>

#include "base/wipe.h"

namespace tavlo {

// A secret text of fixed room: reserved once, so that a password typed key
// by key never moves, and refused beyond it. Wiped like any secret text.
class SecretBuffer : public wendrel::base::SecretText {
 public:
  SecretBuffer() { Reserve(kCapacity); }

  // Appends one byte; refuses (returns false) once the reserved capacity is
  // reached.
  bool Append(char c) {
    if (size() + 1 >= kCapacity) {
      return false;
    }
    wendrel::base::SecretText::Append(c);
    return true;
  }

  static constexpr std::size_t kCapacity = 1024;
};

}  // namespace tavlo

#endif  // TAVLO_DIALOG_SECRET_H_
