// SymmetricEncrypt and SymmetricDecrypt of 1 MiB through the library and
// the reference Engine against raw OpenSSL EVP with the same cipher, key and
// IV. Through the library the data travels as Base64 both ways and inside
// JSON; setup checks that both sides give the same ciphertext, so that the
// same work is being timed.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_area.h"
#include "library_copy.h"

namespace wendrel::bench {
namespace {

constexpr size_t kSize = 1 << 20;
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
  std::string ciphertext;  // of the benchmark's plaintext
};

struct Setup {
  // SEED lives in the legacy provider; loading one provider by hand turns
  // off the implicit default one, so both are loaded.
  std::unique_ptr<OSSL_PROVIDER, ProviderDeleter> defaultProvider;
  std::unique_ptr<OSSL_PROVIDER, ProviderDeleter> legacyProvider;
  std::unique_ptr<LibraryCopy> library;
  std::string plaintext;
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
         bool encrypt) {
  const std::string& in = encrypt ? setup->plaintext : cipher->ciphertext;
  std::string out;
  for (auto _ : state) {
    if (!RawCipher(cipher->evp.get(), encrypt, in, &out)) {
      state.SkipWithError("EVP refused the operation");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kSize));
}

void Library(benchmark::State& state, const Setup* setup, const Cipher* cipher,
             bool encrypt) {
  const LibraryApi& api = setup->library->api();
  const std::string& in = encrypt ? setup->plaintext : cipher->ciphertext;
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
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kSize));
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
  setup.plaintext.resize(kSize);
  for (size_t i = 0; i < kSize; ++i) {
    setup.plaintext[i] = static_cast<char>((i * 131 + 7) & 0xFF);
  }
  struct Choice {
    const char* libraryName;
    const char* opensslName;
    double minRatio;
  };
  // The data crosses Base64 twice through the library, which AES's speed
  // makes visible; SEED is slow enough to hide most of it.
  const Choice kChoices[] = {{"AES-128-CBC", "AES-128-CBC", 0.5},
                             {"SEED-CBC", "SEED-CBC", 0.8}};
  for (const Choice& choice : kChoices) {
    auto cipher = std::make_unique<Cipher>();
    cipher->libraryName = choice.libraryName;
    cipher->opensslName = choice.opensslName;
    cipher->minRatio = choice.minRatio;
    cipher->evp.reset(EVP_CIPHER_fetch(nullptr, choice.opensslName, nullptr));
    std::string fromLibrary;
    std::string decrypted;
    if (cipher->evp == nullptr ||
        !RawCipher(cipher->evp.get(), true, setup.plaintext,
                   &cipher->ciphertext) ||
        !LibraryCipher(setup.library->api(), choice.libraryName, true,
                       setup.plaintext, &fromLibrary) ||
        !LibraryCipher(setup.library->api(), choice.libraryName, false,
                       cipher->ciphertext, &decrypted)) {
      *error = std::string("cannot run ") + choice.opensslName + " both ways";
      return false;
    }
    if (fromLibrary != cipher->ciphertext || decrypted != setup.plaintext) {
      *error =
          std::string(choice.opensslName) + ": the library and EVP disagree";
      return false;
    }
    for (bool encrypt : {true, false}) {
      const char* exportName =
          encrypt ? "SymmetricEncrypt" : "SymmetricDecrypt";
      const std::string suffix =
          std::string(exportName) + "/" + choice.opensslName + "/1MiB";
      const std::string library = "symmetric/library/" + suffix;
      const std::string raw = "symmetric/EVP/" + suffix;
      const Cipher* c = cipher.get();
      benchmark::RegisterBenchmark(library.c_str(), [c, encrypt](
                                                        benchmark::State& s) {
        Library(s, gSetup.get(), c, encrypt);
      })->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(raw.c_str(), [c,
                                                 encrypt](benchmark::State& s) {
        Raw(s, gSetup.get(), c, encrypt);
      })->Unit(benchmark::kMillisecond);
      figures->push_back(RateFigure(
          std::string(exportName) + " " + choice.opensslName +
              ", 1 MiB, reference Engine",
          library, raw, choice.minRatio, static_cast<double>(kSize)));
    }
    setup.ciphers.push_back(std::move(cipher));
  }
  return true;
}

}  // namespace wendrel::bench
