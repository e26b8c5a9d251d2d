/*
 * Writes bytes as hexadecimal text; both HexEncode forms end in AppendHex, which adds to whatever
 * the string already holds.
 */
#include "base/hex.h"

namespace wendrel::base {

void AppendHex(std::string& out, const unsigned char* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out.reserve(out.size() + 2 * size);
  for (std::size_t i = 0; i < size; ++i) {
    // High half first: 0xAB looks up index 10, then 11, giving "ab".
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 0xF]);
  }
}

std::string HexEncode(const unsigned char* data, std::size_t size) {
  std::string out;
  AppendHex(out, data, size);
  return out;
}

std::string HexEncode(std::string_view bytes) {
  return HexEncode(reinterpret_cast<const unsigned char*>(bytes.data()),
                   bytes.size());
}

}  // namespace wendrel::base
