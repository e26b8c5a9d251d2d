#include "base64.h"

#include <array>
#include <cstdint>

namespace qor {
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

}  // namespace

std::string Base64Encode(ByteView bytes) {
  std::string out;
  AppendBase64(out, bytes);
  return out;
}

void AppendBase64(std::string& out, ByteView bytes) {
  // Sized once and written through a pointer: megabyte texts pass here.
  const std::size_t start = out.size();
  out.resize(start + (bytes.size + 2) / 3 * 4);
  char* o = out.data() + start;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size; i += 3) {
    const uint32_t v = (uint32_t{bytes.data[i]} << 16) |
                       (uint32_t{bytes.data[i + 1]} << 8) | bytes.data[i + 2];
    o[0] = kAlphabet[(v >> 18) & 63];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = kAlphabet[(v >> 6) & 63];
    o[3] = kAlphabet[v & 63];
    o += 4;
  }
  const std::size_t rest = bytes.size - i;
  if (rest != 0) {
    uint32_t v = uint32_t{bytes.data[i]} << 16;
    if (rest == 2) {
      v |= uint32_t{bytes.data[i + 1]} << 8;
    }
    o[0] = kAlphabet[(v >> 18) & 63];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    o[3] = '=';
  }
}

// Decodes text, handing each byte to push; false on anything that is not
// Base64.
template <class Push>
bool DecodeInto(std::string_view text, Push& push) {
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

template <class Container>
bool Base64Decode(std::string_view text, Container& out) {
  // Written by index into room for the whole result, then cut to size.
  out.assign(text.size() / 4 * 3 + 3, 0);
  std::size_t n = 0;
  auto push = [&out, &n](uint32_t byte) {
    out[n++] = static_cast<unsigned char>(byte);
  };
  const bool ok = DecodeInto(text, push);
  out.resize(ok ? n : 0);
  return ok;
}

template bool Base64Decode<Bytes>(std::string_view, Bytes&);
template bool Base64Decode<SecureBytes>(std::string_view, SecureBytes&);

std::optional<Bytes> Base64Decode(std::string_view text) {
  Bytes out;
  if (!Base64Decode(text, out)) {
    return std::nullopt;
  }
  return out;
}

}  // namespace qor
