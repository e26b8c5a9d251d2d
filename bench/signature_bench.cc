// GenerateDigitalSignature through the library and the reference Engine
// (RSA-2048, SHA-256) against EVP_DigestSign alone on the same key and text.
// PKCS #1 v1.5 signatures are deterministic, so setup first checks that both
// sides produce the same signature: the same work is being timed.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_area.h"
#include "key_material.h"
#include "korean_text.h"
#include "library_copy.h"

namespace wendrel::bench {
namespace {

// Has to name the same digest and key type as RawSign uses with EVP_sha256, or SameSignature fails
// and nothing of that size is registered.
constexpr char kAlgorithm[] = "SHA256withRSA";

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// Members are destroyed in reverse order: the library is unloaded first, then the key is freed,
// and the folder with the key files goes last.
struct Setup {
  TempFolder keys;
  KeyMaterial material;
  std::unique_ptr<EVP_PKEY, KeyDeleter> key;
  std::unique_ptr<LibraryCopy> library;
};

// One signature as an application would make it with OpenSSL: a fresh
// context, initialised for the key, one EVP_DigestSign call.
bool RawSign(EVP_PKEY* key, const std::string& text, std::string* out) {
  std::unique_ptr<EVP_MD_CTX, ContextDeleter> ctx(EVP_MD_CTX_new());
  unsigned char signature[512];
  // In and out: the capacity of the buffer going in, the bytes written coming out. An RSA-2048
  // signature takes 256 of the 512; a key above 4096 bits would not fit.
  size_t length = sizeof signature;
  if (ctx == nullptr ||
      EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
      EVP_DigestSign(ctx.get(), signature, &length,
                     reinterpret_cast<const unsigned char*>(text.data()),
                     text.size()) != 1) {
    return false;
  }
  out->assign(reinterpret_cast<const char*>(signature), length);
  return true;
}

// The text is built before the loop, so it is not timed. The output string is reused and keeps its
// storage after the first pass, which leaves little besides OpenSSL's work in the loop.
void Raw(benchmark::State& state, Setup* setup, size_t size) {
  const std::string text = KoreanText(CodePage::kEucKr, size);
  std::string signature;
  for (auto _ : state) {
    if (!RawSign(setup->key.get(), text, &signature)) {
      state.SkipWithError("EVP_DigestSign failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

// Counterpart of Raw over the same text, so that the two rates can be compared. The result is
// Base64 text made by the library, and making it is part of the time.
void Library(benchmark::State& state, Setup* setup, size_t size) {
  const LibraryApi& api = setup->library->api();
  const std::string text = KoreanText(CodePage::kEucKr, size);
  for (auto _ : state) {
    char* signature = api.GenerateDigitalSignature(kAlgorithm, text.c_str());
    if (signature == nullptr) {
      state.SkipWithError("GenerateDigitalSignature failed");
      break;
    }
    // Freed inside the loop, since each call returns a new result; the release is therefore timed
    // as well.
    api.MEMFree(signature);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

// Run once for each size before its benchmarks are registered, which also proves that the library
// can sign with the loaded certificate.
bool SameSignature(Setup& setup, size_t size, std::string* error) {
  // The text holds no NUL byte, so the library, given a C string, sees the same length as RawSign,
  // given text.size(). For 64 bytes it is three pieces of 20 bytes and four blanks.
  const std::string text = KoreanText(CodePage::kEucKr, size);
  std::string raw;
  char* library =
      setup.library->api().GenerateDigitalSignature(kAlgorithm, text.c_str());
  // The null test comes first because the comparison reads the library's result as a C string. The
  // raw signature is binary and has to be encoded before the two can match.
  bool same = library != nullptr && RawSign(setup.key.get(), text, &raw) &&
              Base64(raw) == library;
  setup.library->api().MEMFree(library);
  if (!same) {
    *error = "the library's signature differs from EVP_DigestSign's";
  }
  return same;
}

// Made by RegisterArea, released by its AtEnd action.
std::unique_ptr<Setup> gSetup;

}  // namespace

// The order is forced: the key files must exist before OpenSSL or the library can read them, and
// both sides must be ready before SameSignature compares them. Any failure returns false with the
// reason in *error.
bool RegisterArea(std::vector<Figure>* figures, std::string* error) {
  // Held in a global because the registered benchmarks run after this function has returned.
  gSetup = std::make_unique<Setup>();
  AtEnd([] { gSetup.reset(); });
  Setup& setup = *gSetup;
  if (!MakeKeyMaterial(WENDREL_BENCH_KEYGEN, setup.keys.path(), &setup.material,
                       error)) {
    return false;
  }
  // d2i_AutoPrivateKey moves the pointer it is given past what it has read, so it gets this
  // separate variable; the key bytes themselves stay as they are for LoadCert.
  const auto* der =
      reinterpret_cast<const unsigned char*>(setup.material.keyDer.data());
  setup.key.reset(d2i_AutoPrivateKey(
      nullptr, &der, static_cast<long>(setup.material.keyDer.size())));
  if (setup.key == nullptr) {
    *error = "OpenSSL cannot read the key";
    return false;
  }
  setup.library = LibraryCopy::Open(WENDREL_BENCH_REFERENCE_ENGINE,
                                    WENDREL_BENCH_INSTANT_DIALOG, error);
  if (setup.library == nullptr ||
      !setup.library->LoadCert(setup.material.certBase64,
                               setup.material.keyBase64, error)) {
    return false;
  }
  struct Size {
    size_t bytes;
    const char* name;
  };
  const Size kSizes[] = {{64, "64B"}, {4096, "4KiB"}, {1 << 20, "1MiB"}};
  // Each size yields two benchmarks and one figure that ties them together by name, so the names
  // handed to RateFigure must be the registered ones.
  for (const Size& size : kSizes) {
    if (!SameSignature(setup, size.bytes, error)) {
      return false;
    }
    const std::string library = std::string("signature/library/") + size.name;
    const std::string raw =
        std::string("signature/EVP_DigestSign/") + size.name;
    // The size is captured by value because kSizes is gone when the benchmark runs; gSetup is
    // looked up at that time and not captured.
    benchmark::RegisterBenchmark(library.c_str(), [bytes = size.bytes](
                                                      benchmark::State& s) {
      Library(s, gSetup.get(), bytes);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(raw.c_str(), [bytes = size.bytes](
                                                  benchmark::State& s) {
      Raw(s, gSetup.get(), bytes);
    })->Unit(benchmark::kMicrosecond);
    figures->push_back(
        RateFigure(std::string("GenerateDigitalSignature RSA-2048 SHA-256, ") +
                       size.name + ", reference Engine",
                   library, raw, 0.95, static_cast<double>(size.bytes),
                   "cannot fail by the library's cost, which the RSA "
                   "operation hides: the instant-Engine rows measure it"));
  }
  return true;
}

}  // namespace wendrel::bench
