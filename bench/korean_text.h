// Korean text of a given size in either code page, for the benchmarks that
// hand texts to the library.
#ifndef WENDREL_BENCH_KOREAN_TEXT_H_
#define WENDREL_BENCH_KOREAN_TEXT_H_

#include <cstddef>
#include <string>

namespace wendrel::bench {

enum class CodePage { kEucKr, kUtf8 };

// Hangul sentences with blanks and digits, exactly size bytes in that code
// page (cut at a character boundary and padded with blanks).
std::string KoreanText(CodePage codePage, size_t size);

// The name SetCharset takes.
const char* CharsetName(CodePage codePage);

}  // namespace wendrel::bench

#endif  // WENDREL_BENCH_KOREAN_TEXT_H_
