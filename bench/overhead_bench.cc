// The library's own cost per call: the exports run against an Engine that
// answers at once, so that everything measured is the library's (checks,
// requests, conversions, answer reading, result buffers). With both code
// pages EUC-KR nothing is converted and the limits are fixed times; with
// both UTF-8 a megabyte text is converted once, and signing it is held to
// one raw iconv pass over the same text.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_area.h"
#include "key_material.h"
#include "korean_text.h"
#include "library_copy.h"

namespace wendrel::bench {
namespace {

constexpr size_t kSmall = 64;
constexpr size_t kLarge = 1 << 20;
constexpr size_t kHuge = 16 << 20;  // SymmetricEncrypt only
// The library's own cost of a symmetric call, per MiB of data: encoding
// the data, reading the answer and decoding it into the result.
constexpr double kSymmetricLimitPerMiB = 1.2e-3;
constexpr int kEncryptOrdinal = 205;

// A Base64 RSA-2048 signature's length of text, as VerifyDigitalSignature
// would be given.
const std::string& SignatureText() {
  static const std::string text = Base64(std::string(256, '\x5A'));
  return text;
}

struct Setup {
  std::unique_ptr<LibraryCopy> library;
  void (*setAnswer)(int, const char*) = nullptr;
  // The Engine's answer to an encryption of kSmall and of kLarge bytes.
  std::string smallCipherAnswer;
  std::string largeCipherAnswer;
  std::string hugeCipherAnswer;
};

std::string CipherAnswer(size_t plainSize) {
  // CBC with padding: one more block than whole blocks of plaintext.
  std::string cipher((plainSize / 16 + 1) * 16, '\x33');
  return "{\"symmetricEncryptWithKeyIV\":\"" + Base64(cipher) + "\"}";
}

bool UseCodePage(benchmark::State& state, const Setup& setup,
                 CodePage codePage) {
  const char* name = CharsetName(codePage);
  if (setup.library->api().SetCharset(name, name) != 0) {
    state.SkipWithError("SetCharset failed");
    return false;
  }
  return true;
}

void Sign(benchmark::State& state, Setup* setup, CodePage codePage,
          size_t size) {
  if (!UseCodePage(state, *setup, codePage)) {
    return;
  }
  const LibraryApi& api = setup->library->api();
  const std::string text = KoreanText(codePage, size);
  for (auto _ : state) {
    char* signature =
        api.GenerateDigitalSignature("SHA256withRSA", text.c_str());
    if (signature == nullptr) {
      state.SkipWithError("GenerateDigitalSignature failed");
      break;
    }
    api.MEMFree(signature);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

void Verify(benchmark::State& state, Setup* setup, CodePage codePage,
            size_t size) {
  if (!UseCodePage(state, *setup, codePage)) {
    return;
  }
  const LibraryApi& api = setup->library->api();
  const std::string text = KoreanText(codePage, size);
  for (auto _ : state) {
    if (api.VerifyDigitalSignature("SHA256withRSA", text.c_str(),
                                   SignatureText().c_str()) != 0) {
      state.SkipWithError("VerifyDigitalSignature failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

void Encrypt(benchmark::State& state, Setup* setup, CodePage codePage,
             size_t size) {
  if (!UseCodePage(state, *setup, codePage)) {
    return;
  }
  setup->setAnswer(kEncryptOrdinal,
                   size == kSmall   ? setup->smallCipherAnswer.c_str()
                   : size == kLarge ? setup->largeCipherAnswer.c_str()
                                    : setup->hugeCipherAnswer.c_str());
  const LibraryApi& api = setup->library->api();
  const std::string data(size, '\x42');
  const unsigned char key[16] = {1, 2,  3,  4,  5,  6,  7,  8,
                                 9, 10, 11, 12, 13, 14, 15, 16};
  const unsigned char iv[16] = {};
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  for (auto _ : state) {
    unsigned char* out = nullptr;
    int32_t outLength = 0;
    if (api.SymmetricEncrypt("AES-128-CBC", key, 16, iv, 16, bytes,
                             static_cast<int32_t>(size), &out,
                             &outLength) != 0) {
      state.SkipWithError("SymmetricEncrypt failed");
      break;
    }
    api.MEMFree(out);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

// One raw iconv pass from UTF-8 to CP949 over the text the library signs.
void RawConversion(benchmark::State& state, size_t size) {
  const std::string text = KoreanText(CodePage::kUtf8, size);
  std::string out(text.size() * 2, '\0');
  for (auto _ : state) {
    iconv_t cd = iconv_open("CP949", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      state.SkipWithError("no iconv converter");
      break;
    }
    char* src = const_cast<char*>(text.data());
    size_t srcLeft = text.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1)) {
      state.SkipWithError("iconv refused the text");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

std::string SizeName(size_t size) {
  return size == kHuge    ? "16 MiB"
         : size == kLarge ? "1 MiB"
                          : std::to_string(size) + " B";
}

std::string BenchName(const char* operation, CodePage codePage, size_t size) {
  return std::string("overhead/") + operation + "/" + CharsetName(codePage) +
         "/" +
         (size == kHuge    ? "16MiB"
          : size == kLarge ? "1MiB"
                           : std::to_string(size) + "B");
}

// Made by RegisterArea, released by its AtEnd action.
std::unique_ptr<Setup> gSetup;

}  // namespace

bool RegisterArea(std::vector<Figure>* figures, std::string* error) {
  // Lives until the process ends: the benchmarks run after this returns.
  gSetup = std::make_unique<Setup>();
  AtEnd([] { gSetup.reset(); });
  Setup& setup = *gSetup;
  setup.library = LibraryCopy::Open(WENDREL_BENCH_INSTANT_ENGINE,
                                    WENDREL_BENCH_INSTANT_DIALOG, error);
  if (setup.library == nullptr ||
      !setup.library->LoadCert("Q0VSVA==", "S0VZ", error)) {
    return false;
  }
  setup.setAnswer = reinterpret_cast<void (*)(int, const char*)>(
      setup.library->EngineSymbol("instant_engine_set_answer"));
  if (setup.setAnswer == nullptr) {
    *error = "the instant Engine has no answer control";
    return false;
  }
  setup.smallCipherAnswer = CipherAnswer(kSmall);
  setup.largeCipherAnswer = CipherAnswer(kLarge);
  setup.hugeCipherAnswer = CipherAnswer(kHuge);

  using Operation = void (*)(benchmark::State&, Setup*, CodePage, size_t);
  struct Export {
    const char* name;
    Operation run;
  };
  const Export kExports[] = {{"GenerateDigitalSignature", Sign},
                             {"VerifyDigitalSignature", Verify},
                             {"SymmetricEncrypt", Encrypt}};
  const std::string rawConversion = "overhead/raw-iconv/UTF-8-to-CP949/1MiB";
  benchmark::RegisterBenchmark(rawConversion.c_str(), [](benchmark::State& s) {
    RawConversion(s, kLarge);
  });
  for (CodePage codePage : {CodePage::kEucKr, CodePage::kUtf8}) {
    for (const Export& e : kExports) {
      const bool symmetric = std::string_view(e.name) == "SymmetricEncrypt";
      for (size_t size : {kSmall, kLarge, kHuge}) {
        if (size == kHuge && !symmetric) {
          continue;
        }
        std::string name = BenchName(e.name, codePage, size);
        benchmark::RegisterBenchmark(
            name.c_str(), [run = e.run, codePage, size](benchmark::State& s) {
              run(s, gSetup.get(), codePage, size);
            });
        std::string figure = std::string(e.name) + ", " + SizeName(size) +
                             ", code pages " + CharsetName(codePage) +
                             ", instant Engine";
        const auto bytes = static_cast<double>(size);
        if (size == kSmall) {
          figures->push_back(TimeLimitFigure(figure, name, 5e-6, bytes));
        } else if (symmetric) {
          // The data is Base64 in both code pages: nothing converts it.
          figures->push_back(TimeLimitFigure(
              figure, name,
              kSymmetricLimitPerMiB * static_cast<double>(size >> 20), bytes));
        } else if (codePage == CodePage::kEucKr) {
          figures->push_back(TimeLimitFigure(figure, name, 1e-3, bytes));
        } else {
          // The text is converted once: the rest of the call may cost a
          // quarter of that pass.
          figures->push_back(
              RateFigure(figure + ", against one raw iconv pass over the text",
                         name, rawConversion, 0.8, bytes));
        }
      }
    }
  }
  return true;
}

}  // namespace wendrel::bench
