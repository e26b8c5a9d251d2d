#include "base/base64.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "base/base64_paths.h"
#include "base64_kernels.h"

namespace wendrel::base {
namespace {

using internal::Base64Kernels;

constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr int8_t kBlank = -2;
constexpr int8_t kBad = -1;

constexpr std::array<int8_t, 256> MakeTable() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) {
    v = kBad;
  }
  for (int i = 0; i < 64; ++i) {
    t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  }
  t[' '] = t['\t'] = t['\r'] = t['\n'] = kBlank;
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

void EncodeGroup(const unsigned char* in, char* out) {
  const uint32_t v = (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | in[2];
  std::memcpy(out, &kPairs[2 * (v >> 12)], 2);
  std::memcpy(out + 2, &kPairs[2 * (v & 0xFFF)], 2);
}

// The last one or two bytes, padded.
void EncodeRest(const unsigned char* in, std::size_t rest, char* out) {
  uint32_t v = uint32_t{in[0]} << 16;
  if (rest == 2) {
    v |= uint32_t{in[1]} << 8;
  }
  out[0] = kAlphabet[(v >> 18) & 63];
  out[1] = kAlphabet[(v >> 12) & 63];
  out[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
  out[3] = '=';
}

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

// Decodes whole groups of four alphabet characters from the start, first
// by the vector kernel's blocks (when there is one), and stops before the
// first group that holds anything else or before a last partial group.
// Returns the characters consumed; 3 bytes per group are written.
std::size_t DecodeGroups(const Base64Kernels* kernels, const unsigned char* in,
                         std::size_t size, unsigned char* out) {
  std::size_t done = 0;
  if (kernels != nullptr) {
    done = kernels->decode(in, size, out);
    out += done / 4 * 3;
  }
  for (; done + 4 <= size; done += 4) {
    const unsigned char* g = in + done;
    const uint32_t v =
        kShift18[g[0]] | kShift12[g[1]] | kShift6[g[2]] | kShift0[g[3]];
    if ((v & kNotAlphabet) != 0) {
      break;
    }
    out[0] = static_cast<unsigned char>(v >> 16);
    out[1] = static_cast<unsigned char>(v >> 8);
    out[2] = static_cast<unsigned char>(v);
    out += 3;
  }
  return done;
}

// Where a reading stands between groups and characters.
struct ReaderState {
  uint32_t acc = 0;
  int count = 0;    // characters in acc
  int padding = 0;  // "=" seen
};

// Reads characters one at a time from text[*at] until the reader is back
// between two groups (after a group completed, or a skipped blank while
// between groups) or the text ends; false on a character the rules refuse.
bool ReadCharacters(std::string_view text, std::size_t* at, ReaderState& s,
                    unsigned char* out, std::size_t* n,
                    const Base64Rules& rules) {
  do {
    const char c = text[(*at)++];
    if (c == '=') {
      ++s.padding;
      continue;
    }
    const int8_t v = kTable[static_cast<unsigned char>(c)];
    if (v == kBlank && rules.skipBlanks) {
      continue;
    }
    if (v < 0 || s.padding != 0) {
      return false;
    }
    s.acc = (s.acc << 6) | static_cast<uint32_t>(v);
    if (++s.count == 4) {
      out[(*n)++] = static_cast<unsigned char>(s.acc >> 16);
      out[(*n)++] = static_cast<unsigned char>(s.acc >> 8);
      out[(*n)++] = static_cast<unsigned char>(s.acc);
      s.acc = 0;
      s.count = 0;
    }
  } while (*at < text.size() && (s.count != 0 || s.padding != 0));
  return true;
}

// The last group of two or three characters and the padding, by the rules.
bool FinishReading(const ReaderState& s, unsigned char* out, std::size_t* n,
                   const Base64Rules& rules) {
  const bool whole = rules.padding == Base64Rules::Padding::kWholeOrNone;
  if (!whole && s.padding > 2) {
    return false;
  }
  switch (s.count) {
    case 0:
      return !whole || s.padding == 0;
    case 2:
      if (rules.zeroLeftoverBits && (s.acc & 0x0F) != 0) {
        return false;
      }
      out[(*n)++] = static_cast<unsigned char>(s.acc >> 4);
      return !whole || s.padding == 0 || s.padding == 2;
    case 3:
      if (rules.zeroLeftoverBits && (s.acc & 0x03) != 0) {
        return false;
      }
      out[(*n)++] = static_cast<unsigned char>(s.acc >> 10);
      out[(*n)++] = static_cast<unsigned char>(s.acc >> 2);
      return !whole || s.padding == 0 || s.padding == 1;
    default:
      return false;
  }
}

void EncodeInto(const Base64Kernels* kernels, const unsigned char* data,
                std::size_t size, char* out) {
  std::size_t i = 0;
  if (kernels != nullptr) {
    i = kernels->encode(data, size, out);
    out += i / 3 * 4;
  }
  for (; i + 3 <= size; i += 3) {
    EncodeGroup(data + i, out);
    out += 4;
  }
  if (i < size) {
    EncodeRest(data + i, size - i, out);
  }
}

void EncodeInPlace(const Base64Kernels* kernels, unsigned char* buffer,
                   std::size_t size) {
  // From the last group to the first: group g's text (at 4g) starts at or
  // after its bytes (at 3g) and ends before the bytes of group g + 1, which
  // are already encoded; each group is read whole before it is written.
  // The vector kernel's blocks, the first ones, go last.
  const std::size_t blockBytes = kernels != nullptr ? kernels->encodeBlock : 0;
  const std::size_t blocks = blockBytes != 0 ? size / blockBytes : 0;
  const std::size_t firstGroup = blocks * blockBytes / 3;
  const std::size_t groups = size / 3;
  const std::size_t rest = size - groups * 3;
  auto* text = reinterpret_cast<char*>(buffer);
  if (rest != 0) {
    EncodeRest(buffer + groups * 3, rest, text + groups * 4);
  }
  for (std::size_t g = groups; g-- > firstGroup;) {
    EncodeGroup(buffer + g * 3, text + g * 4);
  }
  if (blocks != 0) {
    kernels->encodeInPlace(buffer, blocks);
  }
}

std::optional<std::size_t> DecodeInto(const Base64Kernels* kernels,
                                      std::string_view text, unsigned char* out,
                                      const Base64Rules& rules) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t at = 0;
  std::size_t n = 0;
  ReaderState state;
  // Whole groups go the fast way; what stops it (a blank, padding, a bad
  // character, the end) the character reader takes until it is between
  // groups again.
  while (at < text.size()) {
    if (state.count == 0 && state.padding == 0) {
      const std::size_t fast =
          DecodeGroups(kernels, in + at, text.size() - at, out + n);
      at += fast;
      n += fast / 4 * 3;
      if (at == text.size()) {
        break;
      }
    }
    if (!ReadCharacters(text, &at, state, out, &n, rules)) {
      return std::nullopt;
    }
  }
  if (!FinishReading(state, out, &n, rules)) {
    return std::nullopt;
  }
  return n;
}

const Base64Kernels* KernelsOf(Base64Path path) {
  switch (path) {
    case Base64Path::kSsse3:
      return internal::Ssse3Kernels();
    case Base64Path::kAvx2:
      return internal::Avx2Kernels();
    case Base64Path::kAvx512Vbmi:
      return internal::Avx512VbmiKernels();
    case Base64Path::kScalar:
      break;
  }
  return nullptr;
}

// Chosen once, at first use.
const Base64Kernels* Chosen() {
  static const Base64Kernels* const chosen = KernelsOf(ChosenBase64Path());
  return chosen;
}

}  // namespace

bool Base64PathAvailable(Base64Path path) {
  switch (path) {
    case Base64Path::kScalar:
      return true;
    case Base64Path::kSsse3:
      return internal::Ssse3Kernels() != nullptr && internal::HasSsse3();
    case Base64Path::kAvx2:
      return internal::Avx2Kernels() != nullptr && internal::HasAvx2();
    case Base64Path::kAvx512Vbmi:
      return internal::Avx512VbmiKernels() != nullptr &&
             internal::HasAvx512Vbmi();
  }
  return false;
}

Base64Path ChosenBase64Path() {
  for (Base64Path path :
       {Base64Path::kAvx512Vbmi, Base64Path::kAvx2, Base64Path::kSsse3}) {
    if (Base64PathAvailable(path)) {
      return path;
    }
  }
  return Base64Path::kScalar;
}

std::string_view Base64PathName(Base64Path path) {
  switch (path) {
    case Base64Path::kSsse3:
      return "SSSE3";
    case Base64Path::kAvx2:
      return "AVX2";
    case Base64Path::kAvx512Vbmi:
      return "AVX-512 VBMI";
    case Base64Path::kScalar:
      break;
  }
  return "scalar";
}

void Base64EncodeIntoWith(Base64Path path, const unsigned char* data,
                          std::size_t size, char* out) {
  EncodeInto(KernelsOf(path), data, size, out);
}

void EncodeBase64InPlaceWith(Base64Path path, unsigned char* buffer,
                             std::size_t size) {
  EncodeInPlace(KernelsOf(path), buffer, size);
}

std::optional<std::size_t> Base64DecodeIntoWith(Base64Path path,
                                                std::string_view text,
                                                unsigned char* out,
                                                const Base64Rules& rules) {
  return DecodeInto(KernelsOf(path), text, out, rules);
}

void Base64EncodeInto(const unsigned char* data, std::size_t size, char* out) {
  EncodeInto(Chosen(), data, size, out);
}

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
  EncodeInto(Chosen(), data, size, out.data() + start);
}

void EncodeBase64InPlace(unsigned char* buffer, std::size_t size) {
  EncodeInPlace(Chosen(), buffer, size);
}

std::optional<std::size_t> Base64DecodedSize(std::string_view text) {
  for (int i = 0; i < 2 && !text.empty() && text.back() == '='; ++i) {
    text.remove_suffix(1);
  }
  const std::size_t rest = text.size() % 4;
  // One character alone cannot carry a byte.
  if (rest == 1) {
    return std::nullopt;
  }
  return text.size() / 4 * 3 + (rest == 0 ? 0 : rest - 1);
}

std::optional<std::size_t> Base64DecodeInto(std::string_view text,
                                            unsigned char* out,
                                            const Base64Rules& rules) {
  return DecodeInto(Chosen(), text, out, rules);
}

}  // namespace wendrel::base
