// The library's code page conversions on 16 MiB of Korean text against one
// raw iconv pass over the same text into a buffer that is already large
// enough: what any conversion between UTF-8 and CP949 has to pay.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "bench_area.h"
#include "common/encoding.h"
#include "korean_text.h"

namespace wendrel::bench {
namespace {

constexpr size_t kSize = 16u << 20;

// The same 16 MiB of text in both code pages: the CP949 form is made from
// the UTF-8 one by iconv, so that both directions convert the same
// characters.
struct Texts {
  std::string utf8;
  std::string ansi;
};

std::string RawConvert(const char* to, const char* from,
                       const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    return {};
  }
  std::string out(in.size() * 2, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) {
    return {};
  }
  out.resize(out.size() - dstLeft);
  return out;
}

const Texts& KoreanTexts() {
  static const Texts texts = [] {
    Texts t;
    t.utf8 = KoreanText(CodePage::kUtf8, kSize);
    t.ansi = RawConvert("CP949", "UTF-8", t.utf8);
    return t;
  }();
  return texts;
}

void RawIconv(benchmark::State& state, const char* to, const char* from,
              const std::string& in) {
  // Hangul takes 3 bytes in UTF-8 and 2 in CP949.
  std::string out(in.size() * 2, '\0');
  for (auto _ : state) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      state.SkipWithError("no iconv converter");
      break;
    }
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1)) {
      state.SkipWithError("iconv refused the text");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

void Library(benchmark::State& state, std::string (*convert)(std::string_view),
             const std::string& in, size_t expectedSize) {
  for (auto _ : state) {
    std::string out = convert(in);
    if (out.size() != expectedSize) {
      state.SkipWithError("the conversion changed the text");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

}  // namespace

bool RegisterArea(std::vector<Figure>* figures, std::string* error) {
  const Texts& texts = KoreanTexts();
  if (texts.ansi.empty()) {
    *error = "iconv cannot convert between UTF-8 and CP949";
    return false;
  }
  benchmark::RegisterBenchmark("encoding/Utf8ToAnsi", [&](benchmark::State& s) {
    Library(s, &Utf8ToAnsi, texts.utf8, texts.ansi.size());
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(
      "encoding/raw_iconv_utf8_to_cp949",
      [&](benchmark::State& s) { RawIconv(s, "CP949", "UTF-8", texts.utf8); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("encoding/AnsiToUtf8", [&](benchmark::State& s) {
    Library(s, &AnsiToUtf8, texts.ansi, texts.utf8.size());
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(
      "encoding/raw_iconv_cp949_to_utf8",
      [&](benchmark::State& s) { RawIconv(s, "UTF-8", "CP949", texts.ansi); })
      ->Unit(benchmark::kMillisecond);
  const double utf8Bytes = static_cast<double>(texts.utf8.size());
  const double ansiBytes = static_cast<double>(texts.ansi.size());
  figures->push_back(
      RateFigure("Utf8ToAnsi, 16 MiB of Korean text", "encoding/Utf8ToAnsi",
                 "encoding/raw_iconv_utf8_to_cp949", 0.9, utf8Bytes));
  figures->push_back(
      RateFigure("AnsiToUtf8, 16 MiB of Korean text", "encoding/AnsiToUtf8",
                 "encoding/raw_iconv_cp949_to_utf8", 0.9, ansiBytes));
  return true;
}

}  // namespace wendrel::bench
