/*
 * Measures one UTF-8 sequence: the lead byte sets how many bytes must follow and, for E0, ED, F0
 * and F4, narrows the range of the second.
 */
#include "utf8_sequence.h"

namespace wendrel::base {

std::size_t Utf8Sequence(const unsigned char* s, std::size_t n, bool* valid) {
  unsigned char b = s[0];
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b < 0x80) {
    *valid = true;
    return 1;
  } else if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    if (b == 0xE0) {
      lo = 0xA0;
    }
    if (b == 0xED) {
      hi = 0x9F;  // no UTF-16 surrogates
    }
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    if (b == 0xF0) {
      lo = 0x90;
    }
    if (b == 0xF4) {
      hi = 0x8F;
    }
  } else {
    *valid = false;
    return 1;
  }
  std::size_t i = 1;
  for (; i <= need; ++i) {
    if (i >= n) {
      *valid = false;
      return i;
    }
    unsigned char c = s[i];
    if (c < lo || c > hi) {
      *valid = false;
      // The offending byte is not counted: ED A0 80 gives 1, and E2 82 41 gives 2.
      return i;
    }
    // Only the second byte has a narrowed range.
    lo = 0x80;
    hi = 0xBF;
  }
  *valid = true;
  return need + 1;
}

}  // namespace wendrel::base
