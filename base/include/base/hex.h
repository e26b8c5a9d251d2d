// Hexadecimal digits: lower-case on writing, either case on reading.
#ifndef WENDREL_BASE_HEX_H_
#define WENDREL_BASE_HEX_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace wendrel::base {

// Two digits a byte, lower case, appended to `out`.
void AppendHex(std::string& out, const unsigned char* data, std::size_t size);
std::string HexEncode(const unsigned char* data, std::size_t size);
std::string HexEncode(std::string_view bytes);

// The value of one digit, -1 for anything else.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

}  // namespace wendrel::base

#endif  // WENDREL_BASE_HEX_H_
