// Whether a text is plain ASCII: such a text is the same bytes in CP949,
// EUC-KR and UTF-8, so every conversion between them can hand it on as it
// is. Eight bytes at a time, since texts can be megabytes.
#ifndef WENDREL_BASE_ASCII_H_
#define WENDREL_BASE_ASCII_H_

#include <cstdint>
#include <cstring>
#include <string_view>

namespace wendrel::base {

inline bool IsAscii(std::string_view text) {
  const char* p = text.data();
  std::size_t n = text.size();
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if ((word & 0x8080808080808080ULL) != 0) {
      return false;
    }
  }
  for (; n > 0; ++p, --n) {
    if ((static_cast<unsigned char>(*p) & 0x80) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace wendrel::base

#endif  // WENDREL_BASE_ASCII_H_
