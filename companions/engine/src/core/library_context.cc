#include <openssl/provider.h>

#include <optional>
#include <string>

#include "core/core.h"
#include "core/ossl_ptr.h"
#include "system/system_files.h"

namespace qor {
namespace {

// A private context keeps the legacy provider (needed for SEED and single
// DES) out of the host process's default context, and lets the Engine give
// everything back when it unloads.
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
    // Missing legacy module: SEED and DES then answer "cipher unavailable".
    legacyProvider_.reset(OSSL_PROVIDER_load(ctx_.get(), "legacy"));
    if (!defaultProvider_) {
      legacyProvider_.reset();
      ctx_.reset();
    }
  }
  ~Context() { MarkEngineShutDown(); }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  OSSL_LIB_CTX* get() const { return ctx_.get(); }

 private:
  // Declared first so that it is destroyed last, after its providers.
  UniquePtr<OSSL_LIB_CTX> ctx_;
  UniquePtr<OSSL_PROVIDER> defaultProvider_;
  UniquePtr<OSSL_PROVIDER> legacyProvider_;
};

}  // namespace

OSSL_LIB_CTX* LibraryContext() {
  static Context context;
  return context.get();
}

}  // namespace qor
