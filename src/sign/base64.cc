#include "sign/base64.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace wendrel {
namespace {

constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Values of the decoding table outside 0..63. Both have the top bit set,
// so one OR over a run of groups tells whether any character was bad.
constexpr uint8_t kInvalid = 0xFF;
constexpr uint8_t kPadding = 0x80;

constexpr std::array<uint8_t, 256> MakeDecodeTable() {
  std::array<uint8_t, 256> table{};
  for (uint8_t& entry : table) {
    entry = kInvalid;
  }
  for (uint8_t value = 0; value < 64; ++value) {
    table[static_cast<unsigned char>(kAlphabet[value])] = value;
  }
  table[static_cast<unsigned char>('=')] = kPadding;
  return table;
}

constexpr std::array<uint8_t, 256> kDecode = MakeDecodeTable();

// The two characters of every 12-bit value, side by side: a group of three
// bytes is two lookups and two 2-byte copies instead of four of each.
constexpr std::array<char, 8192> MakePairTable() {
  std::array<char, 8192> table{};
  for (size_t value = 0; value < 4096; ++value) {
    table[2 * value] = kAlphabet[value >> 6];
    table[2 * value + 1] = kAlphabet[value & 0x3F];
  }
  return table;
}

constexpr std::array<char, 8192> kPairs = MakePairTable();

// The decoding table once for each place in a group, already shifted to
// that place: a group's 24 bits are the OR of four lookups. A character
// outside the alphabet, "=" included, sets a bit above the 24, so one OR
// over a run of groups tells whether any character was bad.
constexpr uint32_t kNotAlphabet = 0x01000000;

constexpr std::array<uint32_t, 256> MakeShiftedTable(int shift) {
  std::array<uint32_t, 256> table{};
  for (size_t c = 0; c < 256; ++c) {
    table[c] = kDecode[c] < 64 ? uint32_t{kDecode[c]} << shift : kNotAlphabet;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kDecode0 = MakeShiftedTable(18);
constexpr std::array<uint32_t, 256> kDecode1 = MakeShiftedTable(12);
constexpr std::array<uint32_t, 256> kDecode2 = MakeShiftedTable(6);
constexpr std::array<uint32_t, 256> kDecode3 = MakeShiftedTable(0);

}  // namespace

size_t Base64EncodedSize(size_t size) {
  size_t groups = size / 3 + (size % 3 != 0 ? 1 : 0);
  if (groups > std::numeric_limits<size_t>::max() / 4) {
    throw std::length_error("Base64 text too long");
  }
  return groups * 4;
}

void Base64EncodeInto(const void* data, size_t size, char* out) {
  if (size == 0) {
    return;
  }
  const auto* in = static_cast<const unsigned char*>(data);
  const size_t whole = size - size % 3;
  for (size_t i = 0; i < whole; i += 3) {
    const uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) |
                       uint32_t{in[i + 2]};
    std::memcpy(out, &kPairs[2 * (v >> 12)], 2);
    std::memcpy(out + 2, &kPairs[2 * (v & 0xFFF)], 2);
    out += 4;
  }
  switch (size - whole) {
    case 1: {
      const uint32_t v = uint32_t{in[whole]} << 16;
      out[0] = kAlphabet[v >> 18];
      out[1] = kAlphabet[(v >> 12) & 0x3F];
      out[2] = '=';
      out[3] = '=';
      break;
    }
    case 2: {
      const uint32_t v =
          (uint32_t{in[whole]} << 16) | (uint32_t{in[whole + 1]} << 8);
      out[0] = kAlphabet[v >> 18];
      out[1] = kAlphabet[(v >> 12) & 0x3F];
      out[2] = kAlphabet[(v >> 6) & 0x3F];
      out[3] = '=';
      break;
    }
    default:
      break;
  }
}

std::string Base64Encode(const void* data, size_t size) {
  std::string text(Base64EncodedSize(size), '\0');
  Base64EncodeInto(data, size, text.data());
  return text;
}

namespace {

// The text without its padding: up to two trailing "=", which a writer may
// also leave out or give in part.
std::string_view WithoutPadding(std::string_view text) {
  for (int i = 0; i < 2 && !text.empty() && text.back() == '='; ++i) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

std::optional<size_t> Base64DecodedSize(std::string_view text) {
  const std::string_view body = WithoutPadding(text);
  const size_t rest = body.size() % 4;
  // One character alone cannot carry a byte.
  if (rest == 1) {
    return std::nullopt;
  }
  return body.size() / 4 * 3 + (rest == 0 ? 0 : rest - 1);
}

bool Base64DecodeInto(std::string_view text, unsigned char* out) {
  const std::string_view body = WithoutPadding(text);
  const size_t rest = body.size() % 4;
  if (rest == 1) {
    return false;
  }
  const auto* in = reinterpret_cast<const unsigned char*>(body.data());
  const size_t groups = body.size() / 4;
  // Every whole group holds four alphabet characters; the check is made
  // once after the loop, which keeps the loop free of branches.
  uint32_t seen = 0;
  for (size_t g = 0; g < groups; ++g) {
    const uint32_t v = kDecode0[in[0]] | kDecode1[in[1]] | kDecode2[in[2]] |
                       kDecode3[in[3]];
    seen |= v;
    out[0] = static_cast<unsigned char>(v >> 16);
    out[1] = static_cast<unsigned char>(v >> 8);
    out[2] = static_cast<unsigned char>(v);
    in += 4;
    out += 3;
  }
  if ((seen & kNotAlphabet) != 0) {
    return false;
  }
  if (rest == 0) {
    return true;
  }

  // Two or three characters left: one or two bytes. The bits they leave
  // over must be zero, so that each byte string has exactly one text (give
  // or take its padding).
  const uint32_t a = kDecode[in[0]];
  const uint32_t b = kDecode[in[1]];
  if (((a | b) & kPadding) != 0) {
    return false;
  }
  if (rest == 2) {
    if ((b & 0x0F) != 0) {
      return false;
    }
    out[0] = static_cast<unsigned char>((a << 2) | (b >> 4));
    return true;
  }
  const uint32_t c = kDecode[in[2]];
  if ((c & kPadding) != 0 || (c & 0x03) != 0) {
    return false;
  }
  const uint32_t v = (a << 18) | (b << 12) | (c << 6);
  out[0] = static_cast<unsigned char>(v >> 16);
  out[1] = static_cast<unsigned char>(v >> 8);
  return true;
}

std::optional<std::vector<unsigned char>> Base64Decode(std::string_view text) {
  std::optional<size_t> size = Base64DecodedSize(text);
  if (!size) {
    return std::nullopt;
  }
  std::vector<unsigned char> bytes(*size);
  if (!Base64DecodeInto(text, bytes.data())) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace wendrel
