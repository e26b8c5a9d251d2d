// UTF-8 as the conversions of this library read it, character by character.
#ifndef WENDREL_BASE_UTF8_SEQUENCE_H_
#define WENDREL_BASE_UTF8_SEQUENCE_H_

#include <cstddef>

namespace wendrel::base {

// Length of the UTF-8 sequence at the start of [s, s + n), n > 0, when it is
// a valid one, or of its longest invalid prefix (the "maximal subpart", at
// least 1) when not; *valid tells which. Overlong forms, UTF-16 surrogates
// and values past U+10FFFF are invalid.
std::size_t Utf8Sequence(const unsigned char* s, std::size_t n, bool* valid);

}  // namespace wendrel::base

#endif  // WENDREL_BASE_UTF8_SEQUENCE_H_
