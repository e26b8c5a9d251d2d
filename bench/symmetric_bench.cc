// SymmetricEncrypt and SymmetricDecrypt of 1 MiB and 16 MiB through the
// library and the reference Engine against raw OpenSSL EVP with the same
// cipher, key and IV, and the peak memory of a 16 MiB call. Through the
// library the data travels as Base64 both ways and inside JSON; setup checks
// that both sides give the same ciphertext, so that the same work is timed.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_area.h"
#include "library_copy.h"

namespace wendrel::bench {
namespace {

constexpr size_t kSizes[] = {1 << 20, 16 << 20};
// A 16 MiB call may raise the process's peak by this many times its input
// (the request's Base64, the Engine's answer and the result buffer).
constexpr double kPeakTimesInput = 2;
// The 16 MiB ratio of a cipher and direction may fall this far below its
// 1 MiB ratio: the work per byte stays the same.
constexpr double kLargeOfSmall = 0.9;
constexpr unsigned char kKey[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA,
                                    0xDC, 0xFE, 0x01, 0x23, 0x45, 0x67,
                                    0x89, 0xAB, 0xCD, 0xEF};
constexpr unsigned char kIv[16] = {0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5,
                                   0x96, 0x87, 0x78, 0x69, 0x5A, 0x4B,
                                   0x3C, 0x2D, 0x1E, 0x0F};

struct CipherDeleter {
  void operator()(EVP_CIPHER* cipher) const { EVP_CIPHER_free(cipher); }
};
struct ContextDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct ProviderDeleter {
  void operator()(OSSL_PROVIDER* provider) const {
    OSSL_PROVIDER_unload(provider);
  }
};

struct Cipher {
  const char* libraryName;  // as the library's caller names it
  const char* opensslName;
  double minRatio;
  std::unique_ptr<EVP_CIPHER, CipherDeleter> evp;
  double decryptRatio;        // the target of decryption, when it differs
  std::string ciphertext[2];  // of the benchmark's plaintexts, by size
};

struct Setup {
  // SEED lives in the legacy provider; loading one provider by hand turns
  // off the implicit default one, so both are loaded.
  std::unique_ptr<OSSL_PROVIDER, ProviderDeleter> defaultProvider;
  std::unique_ptr<OSSL_PROVIDER, ProviderDeleter> legacyProvider;
  std::unique_ptr<LibraryCopy> library;
  std::string plaintext[2];  // by size
  std::vector<std::unique_ptr<Cipher>> ciphers;
};

// One whole operation as an application would run it with OpenSSL: a fresh
// context, the key and IV, all data, the final block.
bool RawCipher(const EVP_CIPHER* cipher, bool encrypt, const std::string& in,
               std::string* out) {
  std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter> ctx(EVP_CIPHER_CTX_new());
  out->resize(in.size() + 32);
  auto* dst = reinterpret_cast<unsigned char*>(out->data());
  int length = 0;
  int last = 0;
  if (ctx == nullptr ||
      EVP_CipherInit_ex2(ctx.get(), cipher, kKey, kIv, encrypt ? 1 : 0,
                         nullptr) != 1 ||
      EVP_CipherUpdate(ctx.get(), dst, &length,
                       reinterpret_cast<const unsigned char*>(in.data()),
                       static_cast<int>(in.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), dst + length, &last) != 1) {
    return false;
  }
  out->resize(static_cast<size_t>(length + last));
  return true;
}

bool LibraryCipher(const LibraryApi& api, const char* name, bool encrypt,
                   const std::string& in, std::string* out) {
  unsigned char* result = nullptr;
  int32_t length = 0;
  auto run = encrypt ? api.SymmetricEncrypt : api.SymmetricDecrypt;
  if (run(name, kKey, 16, kIv, 16,
          reinterpret_cast<const unsigned char*>(in.data()),
          static_cast<int32_t>(in.size()), &result, &length) != 0) {
    return false;
  }
  out->assign(reinterpret_cast<const char*>(result),
              static_cast<size_t>(length));
  api.MEMFree(result);
  return true;
}

void Raw(benchmark::State& state, const Setup* setup, const Cipher* cipher,
         bool encrypt, int size) {
  const std::string& in =
      encrypt ? setup->plaintext[size] : cipher->ciphertext[size];
  std::string out;
  for (auto _ : state) {
    if (!RawCipher(cipher->evp.get(), encrypt, in, &out)) {
      state.SkipWithError("EVP refused the operation");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(kSizes[size]));
}

void Library(benchmark::State& state, const Setup* setup, const Cipher* cipher,
             bool encrypt, int size) {
  const LibraryApi& api = setup->library->api();
  const std::string& in =
      encrypt ? setup->plaintext[size] : cipher->ciphertext[size];
  const auto* bytes = reinterpret_cast<const unsigned char*>(in.data());
  auto run = encrypt ? api.SymmetricEncrypt : api.SymmetricDecrypt;
  for (auto _ : state) {
    unsigned char* out = nullptr;
    int32_t outLength = 0;
    if (run(cipher->libraryName, kKey, 16, kIv, 16, bytes,
            static_cast<int32_t>(in.size()), &out, &outLength) != 0) {
      state.SkipWithError("the library refused the operation");
      break;
    }
    api.MEMFree(out);
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(kSizes[size]));
}

// Runs the memory probe on 16 MiB and reads its figures.
bool MeasurePeak(int64_t* beforeKiB, int64_t* peakKiB, int64_t* inputKiB,
                 std::string* error) {
  const std::string command =
      std::string(WENDREL_BENCH_SYMMETRIC_PROBE) + " 16";
  FILE* probe = popen(command.c_str(), "r");
  if (probe == nullptr) {
    *error = "cannot start the memory probe";
    return false;
  }
  long long before = 0;
  long long peak = 0;
  long long input = 0;
  const int read =
      std::fscanf(probe, "before_kib=%lld peak_kib=%lld input_kib=%lld",
                  &before, &peak, &input);
  if (pclose(probe) != 0 || read != 3) {
    *error = "the memory probe failed";
    return false;
  }
  *beforeKiB = before;
  *peakKiB = peak;
  *inputKiB = input;
  return true;
}

// The 16 MiB rate ratio of a cipher and direction against its 1 MiB one,
// both from the same run.
Figure LargeOfSmallFigure(const std::string& exportName,
                          const std::string& cipher) {
  const std::string suffix = exportName + "/" + cipher + "/";
  const std::string small = suffix + "1MiB";
  const std::string large = suffix + "16MiB";
  char target[64];
  std::snprintf(target, sizeof target, "≥ %.2g × the 1 MiB ratio",
                kLargeOfSmall);
  return {exportName + " " + cipher +
              ", 16 MiB against 1 MiB (each as a ratio to raw EVP), "
              "reference Engine",
          target, [=](const Timings& timings) -> std::optional<Outcome> {
            const auto ratio =
                [&](const std::string& size) -> std::optional<double> {
              std::optional<double> library =
                  timings.Best("symmetric/library/" + size);
              std::optional<double> raw = timings.Best("symmetric/EVP/" + size);
              if (!library || !raw) {
                return std::nullopt;
              }
              return *raw / *library;
            };
            std::optional<double> s = ratio(small);
            std::optional<double> l = ratio(large);
            if (!s || !l) {
              return std::nullopt;
            }
            Outcome outcome;
            outcome.ratio = *l / *s;
            outcome.met = outcome.ratio >= kLargeOfSmall;
            char text[96];
            std::snprintf(text, sizeof text,
                          "16 MiB at %.3g of raw EVP, 1 MiB at %.3g", *l, *s);
            outcome.measured = text;
            return outcome;
          }};
}

// Made by RegisterArea, released by its AtEnd action.
std::unique_ptr<Setup> gSetup;

}  // namespace

bool RegisterArea(std::vector<Figure>* figures, std::string* error) {
  gSetup = std::make_unique<Setup>();
  AtEnd([] { gSetup.reset(); });
  Setup& setup = *gSetup;
  setup.defaultProvider.reset(OSSL_PROVIDER_load(nullptr, "default"));
  setup.legacyProvider.reset(OSSL_PROVIDER_load(nullptr, "legacy"));
  if (setup.defaultProvider == nullptr || setup.legacyProvider == nullptr) {
    *error = "OpenSSL's default or legacy provider is missing";
    return false;
  }
  setup.library = LibraryCopy::Open(WENDREL_BENCH_REFERENCE_ENGINE,
                                    WENDREL_BENCH_INSTANT_DIALOG, error);
  if (setup.library == nullptr) {
    return false;
  }
  for (int size = 0; size < 2; ++size) {
    setup.plaintext[size].resize(kSizes[size]);
    for (size_t i = 0; i < kSizes[size]; ++i) {
      setup.plaintext[size][i] = static_cast<char>((i * 131 + 7) & 0xFF);
    }
  }
  struct Choice {
    const char* libraryName;
    const char* opensslName;
    double minRatio;
    double decryptRatio;
    const char* why;
  };
  // The data crosses Base64 four times through the library (the request
  // and the answer, each written and read): work of its own that AES's
  // speed makes most of the time, and that SEED and ARIA are slow enough to
  // hide. bench/NOTES.md gives the floor each target rests on.
  const Choice kChoices[] = {
      {"AES-128-CBC", "AES-128-CBC", 0.6, 0.2,
       "AES runs at GiB/s: the Base64 transport is the floor"},
      {"ARIA-128-CBC", "ARIA-128-CBC", 0.9, 0.9,
       "the vectorised transport hides in the cipher"},
      {"SEED-CBC", "SEED-CBC", 0.9, 0.9,
       "the vectorised transport hides in the cipher"}};
  for (const Choice& choice : kChoices) {
    auto cipher = std::make_unique<Cipher>();
    cipher->libraryName = choice.libraryName;
    cipher->opensslName = choice.opensslName;
    cipher->minRatio = choice.minRatio;
    cipher->decryptRatio = choice.decryptRatio;
    cipher->evp.reset(EVP_CIPHER_fetch(nullptr, choice.opensslName, nullptr));
    for (int size = 0; size < 2; ++size) {
      std::string fromLibrary;
      std::string decrypted;
      if (cipher->evp == nullptr ||
          !RawCipher(cipher->evp.get(), true, setup.plaintext[size],
                     &cipher->ciphertext[size]) ||
          !LibraryCipher(setup.library->api(), choice.libraryName, true,
                         setup.plaintext[size], &fromLibrary) ||
          !LibraryCipher(setup.library->api(), choice.libraryName, false,
                         cipher->ciphertext[size], &decrypted)) {
        *error = std::string("cannot run ") + choice.opensslName + " both ways";
        return false;
      }
      if (fromLibrary != cipher->ciphertext[size] ||
          decrypted != setup.plaintext[size]) {
        *error =
            std::string(choice.opensslName) + ": the library and EVP disagree";
        return false;
      }
    }
    for (int size = 0; size < 2; ++size) {
      const std::string sizeName = size == 0 ? "1 MiB" : "16 MiB";
      for (bool encrypt : {true, false}) {
        const char* exportName =
            encrypt ? "SymmetricEncrypt" : "SymmetricDecrypt";
        const std::string suffix = std::string(exportName) + "/" +
                                   choice.opensslName + "/" +
                                   (size == 0 ? "1MiB" : "16MiB");
        const std::string library = "symmetric/library/" + suffix;
        const std::string raw = "symmetric/EVP/" + suffix;
        const Cipher* c = cipher.get();
        benchmark::RegisterBenchmark(library.c_str(), [c, encrypt, size](
                                                          benchmark::State& s) {
          Library(s, gSetup.get(), c, encrypt, size);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(raw.c_str(), [c, encrypt,
                                                   size](benchmark::State& s) {
          Raw(s, gSetup.get(), c, encrypt, size);
        })->Unit(benchmark::kMillisecond);
        Figure figure = RateFigure(
            std::string(exportName) + " " + choice.opensslName + ", " +
                sizeName + ", reference Engine",
            library, raw, encrypt ? choice.minRatio : choice.decryptRatio,
            static_cast<double>(kSizes[size]), choice.why);
        if (size == 1) {
          // Out of the caches, every pass over the data costs memory
          // bandwidth: 16 MiB is held to its 1 MiB ratio (the row after
          // this cipher's rows), and its own ratio is shown.
          figure.target = "shown for the row that compares it with 1 MiB";
          figure.evaluate = [inner = figure.evaluate](const Timings& t) {
            std::optional<Outcome> outcome = inner(t);
            if (outcome) {
              char text[48];
              std::snprintf(text, sizeof text, " (%.3g of raw)",
                            outcome->ratio);
              outcome->measured += text;
              outcome->hasTarget = false;
            }
            return outcome;
          };
        }
        figures->push_back(std::move(figure));
      }
    }
    for (bool encrypt : {true, false}) {
      const char* exportName =
          encrypt ? "SymmetricEncrypt" : "SymmetricDecrypt";
      figures->push_back(LargeOfSmallFigure(exportName, choice.opensslName));
    }
    setup.ciphers.push_back(std::move(cipher));
  }
  int64_t before = 0;
  int64_t peak = 0;
  int64_t input = 0;
  if (!MeasurePeak(&before, &peak, &input, error)) {
    return false;
  }
  figures->push_back(
      {"Peak memory of a 16 MiB SymmetricEncrypt AES-128-CBC, reference "
       "Engine (rise over the process's peak before the call)",
       "≤ 2 × the input",
       [before, peak, input](const Timings&) -> std::optional<Outcome> {
         Outcome outcome;
         const double rise = static_cast<double>(peak - before);
         outcome.ratio = rise / (kPeakTimesInput * static_cast<double>(input));
         outcome.met = outcome.ratio <= 1;
         char text[128];
         std::snprintf(text, sizeof text,
                       "%.1f MiB rise (%.2f × the input; %.1f MiB before)",
                       rise / 1024, rise / static_cast<double>(input),
                       static_cast<double>(before) / 1024);
         outcome.measured = text;
         return outcome;
       }});
  return true;
}

}  // namespace wendrel::bench
