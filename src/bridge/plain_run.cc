#include "bridge/plain_run.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wendrel {
namespace {

// Small enough for the stretch to stay in the first-level cache between
// finding its length and scanning it.
constexpr std::size_t kStretch = 16 * 1024;

}  // namespace

const char* FindNotPlainInText(const char* begin) {
  for (const char* p = begin;; p += kStretch) {
    const std::size_t n = strnlen(p, kStretch);
    const char* const found = FindNotPlain(p, p + n);
    if (found != p + n || n < kStretch) {
      return found;
    }
  }
}

const char* FindNotPlainScalar(const char* begin, const char* end) {
  for (const char* p = begin; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == '"' || c == '\\') {
      return p;
    }
  }
  return end;
}

#if defined(__SSE2__)

// SSE2 is part of every x86-64 processor: no detection needed.
const char* FindNotPlain(const char* begin, const char* end) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i lastControl = _mm_set1_epi8(0x1F);
  const char* p = begin;
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Unsigned v <= 0x1F is max(v, 0x1F) == 0x1F: SSE2 has no unsigned
    // comparison, and a signed one would take bytes above 0x7F for controls.
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
        _mm_cmpeq_epi8(_mm_max_epu8(v, lastControl), lastControl));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) {
      return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
  }
  return FindNotPlainScalar(p, end);
}

#else

const char* FindNotPlain(const char* begin, const char* end) {
  return FindNotPlainScalar(begin, end);
}

#endif

}  // namespace wendrel
