#include "base/base64.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace wendrel::base {
namespace {

constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr int8_t kSkip = -2;
constexpr int8_t kBad = -1;

constexpr std::array<int8_t, 256> MakeTable() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) {
    v = kBad;
  }
  for (int i = 0; i < 64; ++i) {
    t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  }
  t[' '] = t['\t'] = t['\r'] = t['\n'] = kSkip;
  return t;
}

constexpr std::array<int8_t, 256> kTable = MakeTable();

// The two characters of every 12-bit value side by side: a group of three
// bytes is two lookups and two 2-byte stores instead of four of each.
constexpr std::array<char, 8192> MakePairs() {
  std::array<char, 8192> t{};
  for (std::size_t v = 0; v < 4096; ++v) {
    t[2 * v] = kAlphabet[v >> 6];
    t[2 * v + 1] = kAlphabet[v & 63];
  }
  return t;
}

constexpr std::array<char, 8192> kPairs = MakePairs();

}  // namespace

std::string Base64Encode(const unsigned char* data, std::size_t size) {
  std::string out;
  AppendBase64(out, data, size);
  return out;
}

std::string Base64Encode(std::string_view bytes) {
  return Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size());
}

void AppendBase64(std::string& out, const unsigned char* data,
                  std::size_t size) {
  // Sized once and written through a pointer: megabyte texts pass here.
  const std::size_t start = out.size();
  out.resize(start + Base64EncodedLength(size));
  char* o = out.data() + start;
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const uint32_t v = (uint32_t{data[i]} << 16) |
                       (uint32_t{data[i + 1]} << 8) | data[i + 2];
    std::memcpy(o, &kPairs[2 * (v >> 12)], 2);
    std::memcpy(o + 2, &kPairs[2 * (v & 0xFFF)], 2);
    o += 4;
  }
  const std::size_t rest = size - i;
  if (rest != 0) {
    uint32_t v = uint32_t{data[i]} << 16;
    if (rest == 2) {
      v |= uint32_t{data[i + 1]} << 8;
    }
    o[0] = kAlphabet[(v >> 18) & 63];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    o[3] = '=';
  }
}

void EncodeBase64InPlace(unsigned char* buffer, std::size_t size) {
  // From the last group to the first: group g's text (at 4g) starts at or
  // after its bytes (at 3g) and ends before the bytes of group g + 1, which
  // are already encoded; each group is read whole before it is written.
  const std::size_t groups = size / 3;
  const std::size_t rest = size - groups * 3;
  auto* text = reinterpret_cast<char*>(buffer);
  if (rest != 0) {
    const unsigned char* in = buffer + groups * 3;
    uint32_t v = uint32_t{in[0]} << 16;
    if (rest == 2) {
      v |= uint32_t{in[1]} << 8;
    }
    char* o = text + groups * 4;
    o[0] = kAlphabet[(v >> 18) & 63];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    o[3] = '=';
  }
  for (std::size_t g = groups; g-- > 0;) {
    const unsigned char* in = buffer + g * 3;
    const uint32_t v = (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | in[2];
    char* o = text + g * 4;
    std::memcpy(o, &kPairs[2 * (v >> 12)], 2);
    std::memcpy(o + 2, &kPairs[2 * (v & 0xFFF)], 2);
  }
}

namespace {

// The decoding table once for each place in a group of four, shifted to
// that place: a group's 24 bits are the OR of four lookups. Anything but an
// alphabet character (a blank, "=", a bad one) sets a bit above the 24.
constexpr uint32_t kNotAlphabet = 0x01000000;

constexpr std::array<uint32_t, 256> MakeShiftedTable(int shift) {
  std::array<uint32_t, 256> t{};
  for (std::size_t c = 0; c < 256; ++c) {
    t[c] = kTable[c] >= 0 ? uint32_t(kTable[c]) << shift : kNotAlphabet;
  }
  return t;
}

constexpr std::array<uint32_t, 256> kShift18 = MakeShiftedTable(18);
constexpr std::array<uint32_t, 256> kShift12 = MakeShiftedTable(12);
constexpr std::array<uint32_t, 256> kShift6 = MakeShiftedTable(6);
constexpr std::array<uint32_t, 256> kShift0 = MakeShiftedTable(0);

// Decodes whole groups of four alphabet characters from the start of
// `text` into `out` and stops before the first group that holds anything
// else (blanks, padding, a bad character) or before a last partial group.
// Returns the characters consumed; 3 bytes per group are written.
std::size_t DecodeGroups(std::string_view text, unsigned char* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t groups = text.size() / 4;
  std::size_t g = 0;
  for (; g < groups; ++g) {
    const uint32_t v =
        kShift18[in[0]] | kShift12[in[1]] | kShift6[in[2]] | kShift0[in[3]];
    if ((v & kNotAlphabet) != 0) {
      break;
    }
    out[0] = static_cast<unsigned char>(v >> 16);
    out[1] = static_cast<unsigned char>(v >> 8);
    out[2] = static_cast<unsigned char>(v);
    in += 4;
    out += 3;
  }
  return g * 4;
}

// Decodes text one character at a time, handing each byte to push; false
// on anything that is not Base64. The general reader, for what the group
// loop leaves: blanks and line breaks, padding, the last characters.
template <class Push>
bool DecodeCharacters(std::string_view text, Push& push) {
  uint32_t acc = 0;
  int count = 0;
  int padding = 0;
  for (char c : text) {
    if (c == '=') {
      ++padding;
      continue;
    }
    const int8_t v = kTable[static_cast<unsigned char>(c)];
    if (v == kSkip) {
      continue;
    }
    if (v == kBad || padding != 0) {
      return false;
    }
    acc = (acc << 6) | static_cast<uint32_t>(v);
    if (++count == 4) {
      push(acc >> 16);
      push(acc >> 8);
      push(acc);
      acc = 0;
      count = 0;
    }
  }
  switch (count) {
    case 0:
      return padding == 0;
    case 2:
      push(acc >> 4);
      return padding == 0 || padding == 2;
    case 3:
      push(acc >> 10);
      push(acc >> 2);
      return padding == 0 || padding == 1;
    default:
      return false;
  }
}

}  // namespace

std::optional<std::size_t> Base64DecodeInto(std::string_view text,
                                            unsigned char* out) {
  // Groups end on a multiple of four characters, so the character reader
  // takes over with nothing pending.
  const std::size_t fast = DecodeGroups(text, out);
  std::size_t n = fast / 4 * 3;
  auto push = [out, &n](uint32_t byte) {
    out[n++] = static_cast<unsigned char>(byte);
  };
  if (!DecodeCharacters(text.substr(fast), push)) {
    return std::nullopt;
  }
  return n;
}

}  // namespace wendrel::base
