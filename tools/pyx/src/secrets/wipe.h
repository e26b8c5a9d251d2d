// Wiping secrets: zeros the compiler keeps although the bytes are dead.
#ifndef PYX_WIPE_H_
#define PYX_WIPE_H_

#include <cstddef>

namespace pyx {

void WipeBytes(void* data, std::size_t size);

}  // namespace pyx

#endif  // PYX_WIPE_H_
