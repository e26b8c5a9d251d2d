/*
 * Clears memory through explicit_bzero, which the compiler does not optimize away.
 */
#include <string.h>

#include "base/wipe.h"

namespace wendrel::base {

void WipeBytes(void* data, std::size_t size) noexcept {
  if (data != nullptr && size != 0) {
    explicit_bzero(data, size);
  }
}

}  // namespace wendrel::base
