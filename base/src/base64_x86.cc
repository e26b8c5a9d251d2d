// The x86 vector kernels of the Base64 coder. Encoding: each group's three
// bytes are spread over four byte places, split into four 6-bit values and
// mapped to the alphabet. Decoding: each character is mapped to its value
// with a check that it is in the alphabet at all, and the values of four
// characters are joined into three bytes.
#include "base64_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#define WENDREL_BASE64_X86 1
#endif

#ifdef WENDREL_BASE64_X86

#include <immintrin.h>

#include <array>
#include <cstdint>
#include <cstring>

#define WENDREL_SSSE3 __attribute__((target("ssse3")))
#define WENDREL_AVX2 __attribute__((target("avx2")))
#define WENDREL_AVX512VBMI \
  __attribute__((target("avx512f,avx512bw,avx512vbmi")))

namespace wendrel::base::internal {
namespace {

constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// ---- 16 and 32 bytes at a time ------------------------------------------

// Each 32-bit lane holds the bytes b1 b0 b2 b1 of a group b0 b1 b2: the
// four 6-bit values lie at bits 10, 4 (of the low half) and 22, 16. Two
// multiplications move each to the bottom of its own byte.
WENDREL_SSSE3 inline __m128i SixBitValues(__m128i in) {
  const __m128i high =
      _mm_mulhi_epu16(_mm_and_si128(in, _mm_set1_epi32(0x0FC0FC00)),
                      _mm_set1_epi32(0x04000040));
  const __m128i low =
      _mm_mullo_epi16(_mm_and_si128(in, _mm_set1_epi32(0x003F03F0)),
                      _mm_set1_epi32(0x01000010));
  return _mm_or_si128(high, low);
}

// 0..25 "A".., 26..51 "a".., 52..61 "0".., 62 "+", 63 "/": the offset to add
// is looked up by a class number, 13 for the capitals, 0 for the small
// letters and 1..12 above 51.
WENDREL_SSSE3 inline __m128i ToAlphabet(__m128i values) {
  const __m128i offsets = _mm_setr_epi8(
      'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
      '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
  __m128i classes = _mm_subs_epu8(values, _mm_set1_epi8(51));
  const __m128i capitals = _mm_cmpgt_epi8(_mm_set1_epi8(26), values);
  classes = _mm_or_si128(classes, _mm_and_si128(capitals, _mm_set1_epi8(13)));
  return _mm_add_epi8(_mm_shuffle_epi8(offsets, classes), values);
}

WENDREL_AVX2 inline __m256i SixBitValues(__m256i in) {
  const __m256i high =
      _mm256_mulhi_epu16(_mm256_and_si256(in, _mm256_set1_epi32(0x0FC0FC00)),
                         _mm256_set1_epi32(0x04000040));
  const __m256i low =
      _mm256_mullo_epi16(_mm256_and_si256(in, _mm256_set1_epi32(0x003F03F0)),
                         _mm256_set1_epi32(0x01000010));
  return _mm256_or_si256(high, low);
}

WENDREL_AVX2 inline __m256i ToAlphabet(__m256i values) {
  const __m256i offsets = _mm256_setr_epi8(
      'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
      '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0,
      'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
      '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
  __m256i classes = _mm256_subs_epu8(values, _mm256_set1_epi8(51));
  const __m256i capitals = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), values);
  classes = _mm256_or_si256(classes,
                            _mm256_and_si256(capitals, _mm256_set1_epi8(13)));
  return _mm256_add_epi8(_mm256_shuffle_epi8(offsets, classes), values);
}

// Character classes by the low and the high half of the byte: a character
// is in the alphabet when the two lookups share no bit. The high half
// then gives the offset from the character to its value ("/" moved to a
// class of its own).
struct DecodeTables {
  static constexpr char kLow[16] = {0x15, 0x11, 0x11, 0x11, 0x11, 0x11,
                                    0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                    0x1B, 0x1B, 0x1B, 0x1A};
  static constexpr char kHigh[16] = {0x10, 0x10, 0x01, 0x02, 0x04, 0x08,
                                     0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                     0x10, 0x10, 0x10, 0x10};
  static constexpr char kOffset[16] = {0, 16, 19, 4, -65, -65, -71, -71,
                                       0, 0,  0,  0, 0,   0,   0,   0};
};

// The values of 16 characters; false when one is not in the alphabet.
WENDREL_SSSE3 inline bool Values(__m128i text, __m128i* values) {
  const __m128i low =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(DecodeTables::kLow));
  const __m128i high =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(DecodeTables::kHigh));
  const __m128i offset =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(DecodeTables::kOffset));
  const __m128i mask = _mm_set1_epi8(0x2F);
  const __m128i slash = _mm_set1_epi8('/');
  // The shuffles read the low four bits of each index (and its top bit,
  // kept clear).
  const __m128i highHalves = _mm_and_si128(_mm_srli_epi32(text, 4), mask);
  const __m128i lowHalves = _mm_and_si128(text, mask);
  const __m128i clash = _mm_and_si128(_mm_shuffle_epi8(low, lowHalves),
                                      _mm_shuffle_epi8(high, highHalves));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(clash, _mm_setzero_si128())) != 0xFFFF) {
    return false;
  }
  const __m128i classes = _mm_add_epi8(_mm_cmpeq_epi8(text, slash), highHalves);
  *values = _mm_add_epi8(text, _mm_shuffle_epi8(offset, classes));
  return true;
}

// Four 6-bit values in each 32-bit lane joined into 24 bits, then the three
// bytes of every lane in order at the front: 12 bytes.
WENDREL_SSSE3 inline __m128i JoinValues(__m128i values) {
  const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
  const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
  return _mm_shuffle_epi8(groups, _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14,
                                                13, 12, -1, -1, -1, -1));
}

WENDREL_AVX2 inline bool Values(__m256i text, __m256i* values) {
  const __m256i low = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(DecodeTables::kLow)));
  const __m256i high = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(DecodeTables::kHigh)));
  const __m256i offset = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(DecodeTables::kOffset)));
  const __m256i mask = _mm256_set1_epi8(0x2F);
  const __m256i highHalves = _mm256_and_si256(_mm256_srli_epi32(text, 4), mask);
  const __m256i lowHalves = _mm256_and_si256(text, mask);
  if (!_mm256_testz_si256(_mm256_shuffle_epi8(low, lowHalves),
                          _mm256_shuffle_epi8(high, highHalves))) {
    return false;
  }
  const __m256i classes = _mm256_add_epi8(
      _mm256_cmpeq_epi8(text, _mm256_set1_epi8('/')), highHalves);
  *values = _mm256_add_epi8(text, _mm256_shuffle_epi8(offset, classes));
  return true;
}

// 24 bytes at the front.
WENDREL_AVX2 inline __m256i JoinValues(__m256i values) {
  const __m256i pairs =
      _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
  const __m256i groups =
      _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
  const __m256i lanes = _mm256_shuffle_epi8(
      groups,
      _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,
                       2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
  return _mm256_permutevar8x32_epi32(lanes,
                                     _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
}

// ---- SSSE3: 12 bytes, 16 characters ---------------------------------------

WENDREL_SSSE3 inline void EncodeBlock16(const unsigned char* in, char* out) {
  const __m128i spread =
      _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   ToAlphabet(SixBitValues(_mm_shuffle_epi8(bytes, spread))));
}

WENDREL_SSSE3 std::size_t EncodeSsse3(const unsigned char* in, std::size_t size,
                                      char* out) {
  // A block reads 16 bytes for its 12.
  std::size_t done = 0;
  for (; done + 16 <= size; done += 12) {
    EncodeBlock16(in + done, out);
    out += 16;
  }
  return done;
}

WENDREL_SSSE3 void EncodeInPlaceSsse3(unsigned char* buffer,
                                      std::size_t blocks) {
  for (std::size_t b = blocks; b-- > 0;) {
    EncodeBlock16(buffer + b * 12, reinterpret_cast<char*>(buffer + b * 16));
  }
}

WENDREL_SSSE3 std::size_t DecodeSsse3(const unsigned char* in, std::size_t size,
                                      unsigned char* out) {
  std::size_t done = 0;
  for (; done + 16 <= size; done += 16) {
    __m128i values;
    if (!Values(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done)),
                &values)) {
      break;
    }
    const __m128i bytes = JoinValues(values);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
    const auto last =
        static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 8)));
    std::memcpy(out + 8, &last, 4);
    out += 12;
  }
  return done;
}

// ---- AVX2: 24 bytes, 32 characters ----------------------------------------

WENDREL_AVX2 inline void EncodeBlock32(const unsigned char* in, char* out) {
  // The lower lane takes bytes 0..11 from a load at 0, the upper one bytes
  // 12..23 from a load at 8: no byte past the block is read.
  const __m256i spread =
      _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10, 5, 4,
                       6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14);
  const __m256i bytes = _mm256_inserti128_si256(
      _mm256_castsi128_si256(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(in))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8)), 1);
  _mm256_storeu_si256(
      reinterpret_cast<__m256i*>(out),
      ToAlphabet(SixBitValues(_mm256_shuffle_epi8(bytes, spread))));
}

WENDREL_AVX2 std::size_t EncodeAvx2(const unsigned char* in, std::size_t size,
                                    char* out) {
  std::size_t done = 0;
  for (; done + 24 <= size; done += 24) {
    EncodeBlock32(in + done, out);
    out += 32;
  }
  return done;
}

WENDREL_AVX2 void EncodeInPlaceAvx2(unsigned char* buffer, std::size_t blocks) {
  for (std::size_t b = blocks; b-- > 0;) {
    EncodeBlock32(buffer + b * 24, reinterpret_cast<char*>(buffer + b * 32));
  }
}

WENDREL_AVX2 std::size_t DecodeAvx2(const unsigned char* in, std::size_t size,
                                    unsigned char* out) {
  std::size_t done = 0;
  for (; done + 32 <= size; done += 32) {
    __m256i values;
    if (!Values(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + done)),
                &values)) {
      break;
    }
    const __m256i bytes = JoinValues(values);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm256_castsi256_si128(bytes));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16),
                     _mm256_extracti128_si256(bytes, 1));
    out += 24;
  }
  return done;
}

// ---- AVX-512 VBMI: 48 bytes, 64 characters --------------------------------

// The value of every character below 128, 0x80 for those outside the
// alphabet; a character from 128 up is refused by its own top bit.
constexpr std::array<unsigned char, 128> MakeValueTable() {
  std::array<unsigned char, 128> t{};
  for (auto& v : t) {
    v = 0x80;
  }
  for (unsigned char i = 0; i < 64; ++i) {
    t[static_cast<unsigned char>(kAlphabet[i])] = i;
  }
  return t;
}
alignas(64) constexpr std::array<unsigned char, 128> kValues = MakeValueTable();

// Where each output byte lies among the joined groups: group k's bytes are
// 4k + 2, 4k + 1, 4k.
constexpr std::array<unsigned char, 64> MakePackTable() {
  std::array<unsigned char, 64> t{};
  for (unsigned i = 0; i < 48; ++i) {
    t[i] = static_cast<unsigned char>(4 * (i / 3) + 2 - i % 3);
  }
  return t;
}
alignas(64) constexpr std::array<unsigned char, 64> kPack = MakePackTable();

// Group g's bytes b1 b0 b2 b1 in each 32-bit lane, as for the narrower
// paths.
constexpr std::array<unsigned char, 64> MakeSpreadTable() {
  std::array<unsigned char, 64> t{};
  for (unsigned g = 0; g < 16; ++g) {
    t[4 * g] = static_cast<unsigned char>(3 * g + 1);
    t[4 * g + 1] = static_cast<unsigned char>(3 * g);
    t[4 * g + 2] = static_cast<unsigned char>(3 * g + 2);
    t[4 * g + 3] = static_cast<unsigned char>(3 * g + 1);
  }
  return t;
}
alignas(64) constexpr std::array<unsigned char, 64> kSpread = MakeSpreadTable();

constexpr __mmask64 k48Bytes = 0x0000FFFFFFFFFFFFULL;
// Every byte. The unmasked forms of the byte permutations leave GCC 12
// warning of an undefined value they never use.
constexpr __mmask64 kAllBytes = ~__mmask64{0};

WENDREL_AVX512VBMI inline void EncodeBlock64(const unsigned char* in,
                                             char* out) {
  const __m512i alphabet = _mm512_loadu_si512(kAlphabet);
  const __m512i spread = _mm512_load_si512(kSpread.data());
  // Each byte takes the 8 bits of its 64-bit lane from the offset named:
  // the 6-bit values at 10, 4, 22 and 16 of each 32-bit half (the top two
  // bits are ignored by the alphabet lookup).
  const __m512i shifts = _mm512_set1_epi64(0x3036242A1016040ALL);
  const __m512i bytes = _mm512_maskz_loadu_epi8(k48Bytes, in);
  const __m512i values = _mm512_maskz_multishift_epi64_epi8(
      kAllBytes, shifts,
      _mm512_maskz_permutexvar_epi8(kAllBytes, spread, bytes));
  _mm512_storeu_si512(
      out, _mm512_maskz_permutexvar_epi8(kAllBytes, values, alphabet));
}

WENDREL_AVX512VBMI std::size_t EncodeAvx512Vbmi(const unsigned char* in,
                                                std::size_t size, char* out) {
  std::size_t done = 0;
  for (; done + 48 <= size; done += 48) {
    EncodeBlock64(in + done, out);
    out += 64;
  }
  return done;
}

WENDREL_AVX512VBMI void EncodeInPlaceAvx512Vbmi(unsigned char* buffer,
                                                std::size_t blocks) {
  for (std::size_t b = blocks; b-- > 0;) {
    EncodeBlock64(buffer + b * 48, reinterpret_cast<char*>(buffer + b * 64));
  }
}

WENDREL_AVX512VBMI std::size_t DecodeAvx512Vbmi(const unsigned char* in,
                                                std::size_t size,
                                                unsigned char* out) {
  const __m512i valuesLow = _mm512_load_si512(kValues.data());
  const __m512i valuesHigh = _mm512_load_si512(kValues.data() + 64);
  const __m512i pack = _mm512_load_si512(kPack.data());
  std::size_t done = 0;
  for (; done + 64 <= size; done += 64) {
    const __m512i text = _mm512_loadu_si512(in + done);
    const __m512i values =
        _mm512_permutex2var_epi8(valuesLow, text, valuesHigh);
    if (_mm512_movepi8_mask(_mm512_or_si512(values, text)) != 0) {
      break;
    }
    const __m512i pairs =
        _mm512_maddubs_epi16(values, _mm512_set1_epi32(0x01400140));
    const __m512i groups =
        _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00011000));
    _mm512_mask_storeu_epi8(
        out, k48Bytes, _mm512_maskz_permutexvar_epi8(kAllBytes, pack, groups));
    out += 48;
  }
  return done;
}

constexpr Base64Kernels kSsse3 = {
    12, 16, 16, &EncodeSsse3, &EncodeInPlaceSsse3, &DecodeSsse3};
constexpr Base64Kernels kAvx2 = {
    24, 32, 24, &EncodeAvx2, &EncodeInPlaceAvx2, &DecodeAvx2};
constexpr Base64Kernels kAvx512Vbmi = {
    48, 64, 48, &EncodeAvx512Vbmi, &EncodeInPlaceAvx512Vbmi, &DecodeAvx512Vbmi};

}  // namespace

const Base64Kernels* Ssse3Kernels() { return &kSsse3; }
const Base64Kernels* Avx2Kernels() { return &kAvx2; }
const Base64Kernels* Avx512VbmiKernels() { return &kAvx512Vbmi; }

// The processor's own report, which also says whether the system saves the
// wider registers.
bool HasSsse3() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3");
}
bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
bool HasAvx512Vbmi() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") &&
         __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi");
}

}  // namespace wendrel::base::internal

#else  // not x86: the scalar coder alone.

namespace wendrel::base::internal {

const Base64Kernels* Ssse3Kernels() { return nullptr; }
const Base64Kernels* Avx2Kernels() { return nullptr; }
const Base64Kernels* Avx512VbmiKernels() { return nullptr; }
bool HasSsse3() { return false; }
bool HasAvx2() { return false; }
bool HasAvx512Vbmi() { return false; }

}  // namespace wendrel::base::internal

#endif
