// GenerateDigitalSignature through the library and the reference Engine
// (RSA-2048, SHA-256) against OpenSSL on the same key and text doing what the
// Engine does: the digest, the signature of the digest, and the check of
// that signature with the public key that the Engine makes before it returns
// one. PKCS #1 v1.5 signatures are deterministic, so setup first checks that
// both sides produce the same signature: the same work is being timed.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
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
struct KeyContextDeleter {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, KeyContextDeleter>;

// Members are destroyed in reverse order: the library is unloaded first, then the key is freed,
// and the folder with the key files goes last.
struct Setup {
  TempFolder keys;
  KeyMaterial material;
  std::unique_ptr<EVP_PKEY, KeyDeleter> key;
  std::unique_ptr<LibraryCopy> library;
};

// A context for a PKCS #1 v1.5 SHA-256 signature or its check; null on
// failure.
KeyContext Pkcs1Context(EVP_PKEY* key, bool sign) {
  KeyContext ctx(EVP_PKEY_CTX_new(key, nullptr));
  if (ctx == nullptr ||
      (sign ? EVP_PKEY_sign_init(ctx.get())
            : EVP_PKEY_verify_init(ctx.get())) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) != 1) {
    return nullptr;
  }
  return ctx;
}

// One signature made with OpenSSL the way the Engine makes it, with fresh
// contexts: SHA-256 of the text, the signature of that digest, and its
// check with the public half before it is handed out.
bool RawSign(EVP_PKEY* key, const std::string& text, std::string* out) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &digestLength,
                 EVP_sha256(), nullptr) != 1) {
    return false;
  }
  unsigned char signature[512];
  size_t length = sizeof signature;
  KeyContext signer = Pkcs1Context(key, true);
  if (signer == nullptr ||
      EVP_PKEY_sign(signer.get(), signature, &length, digest, digestLength) !=
          1) {
    return false;
  }
  KeyContext checker = Pkcs1Context(key, false);
  if (checker == nullptr ||
      EVP_PKEY_verify(checker.get(), signature, length, digest,
                      digestLength) != 1) {
    return false;
  }
  out->assign(reinterpret_cast<const char*>(signature), length);
  return true;
}

void Raw(benchmark::State& state, Setup* setup, size_t size) {
  const std::string text = KoreanText(CodePage::kEucKr, size);
  std::string signature;
  for (auto _ : state) {
    if (!RawSign(setup->key.get(), text, &signature)) {
      state.SkipWithError("the OpenSSL signature failed");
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

bool SameSignature(Setup& setup, size_t size, std::string* error) {
  const std::string text = KoreanText(CodePage::kEucKr, size);
  std::string raw;
  char* library =
      setup.library->api().GenerateDigitalSignature(kAlgorithm, text.c_str());
  bool same = library != nullptr && RawSign(setup.key.get(), text, &raw) &&
              Base64(raw) == library;
  setup.library->api().MEMFree(library);
  if (!same) {
    *error = "the library's signature differs from OpenSSL's";
  }
  return same;
}

// Made by RegisterArea, released by its AtEnd action.
std::unique_ptr<Setup> gSetup;

}  // namespace

bool RegisterArea(std::vector<Figure>* figures, std::string* error) {
  gSetup = std::make_unique<Setup>();
  AtEnd([] { gSetup.reset(); });
  Setup& setup = *gSetup;
  if (!MakeKeyMaterial(WENDREL_BENCH_KEYGEN, setup.keys.path(), &setup.material,
                       error)) {
    return false;
  }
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
  for (const Size& size : kSizes) {
    if (!SameSignature(setup, size.bytes, error)) {
      return false;
    }
    const std::string library = std::string("signature/library/") + size.name;
    const std::string raw =
        std::string("signature/EVP_sign_and_check/") + size.name;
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
                   "against OpenSSL's digest, signature and check of the "
                   "signature, the work the Engine does; the library's own "
                   "cost is in the instant-Engine rows"));
  }
  return true;
}

}  // namespace wendrel::bench
