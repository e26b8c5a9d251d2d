#include <openssl/provider.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "core/core.h"
#include "core/ossl_ptr.h"
#include "system/system_files.h"

namespace qor {
namespace {

// A private context keeps the legacy provider (needed for SEED and single
// DES) out of the host process's default context, and lets the Engine give
// everything back when it unloads. The legacy provider is loaded only when
// something first asks for it: a process that signs with an AES- or
// plain-protected key never maps its module nor builds its algorithm tables.
class Context {
 public:
  Context() : ctx_(OSSL_LIB_CTX_new()) {
    if (!ctx_) {
      return;
    }
    if (const std::optional<std::string> folder = sys::ProviderModuleFolder()) {
      OSSL_PROVIDER_set_default_search_path(ctx_.get(), folder->c_str());
    }
    defaultProvider_.reset(OSSL_PROVIDER_load(ctx_.get(), "default"));
    if (!defaultProvider_) {
      ctx_.reset();
    }
  }
  ~Context() { MarkEngineShutDown(); }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  OSSL_LIB_CTX* get() const { return ctx_.get(); }

  // True when the legacy provider is loaded, now or earlier.
  bool LoadLegacy() {
    std::call_once(legacyOnce_, [this] {
      if (ctx_) {
        // Missing legacy module: SEED and DES then answer "cipher
        // unavailable".
        legacyProvider_.reset(OSSL_PROVIDER_load(ctx_.get(), "legacy"));
      }
      legacyLoaded_.store(legacyProvider_ != nullptr,
                          std::memory_order_release);
    });
    return legacyLoaded_.load(std::memory_order_acquire);
  }
  bool LegacyLoaded() const {
    return legacyLoaded_.load(std::memory_order_acquire);
  }

 private:
  // Declared first so that it is destroyed last, after its providers.
  UniquePtr<OSSL_LIB_CTX> ctx_;
  UniquePtr<OSSL_PROVIDER> defaultProvider_;
  UniquePtr<OSSL_PROVIDER> legacyProvider_;
  std::once_flag legacyOnce_;
  std::atomic<bool> legacyLoaded_{false};
};

Context& TheContext() {
  static Context context;
  return context;
}

}  // namespace

OSSL_LIB_CTX* DefaultProvidersContext() { return TheContext().get(); }

bool LoadLegacyProvider() { return TheContext().LoadLegacy(); }

bool LegacyProviderLoaded() { return TheContext().LegacyLoaded(); }

OSSL_LIB_CTX* LibraryContext() {
  Context& context = TheContext();
  context.LoadLegacy();
  return context.get();
}

}  // namespace qor
