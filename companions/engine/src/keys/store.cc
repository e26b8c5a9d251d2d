#include "keys/store.h"

#include <openssl/rand.h>

#include <map>
#include <mutex>
#include <utility>

#include "base/hex.h"
#include "core/core.h"

namespace qor {
namespace {

class Store {
 public:
  // Keys belong to the library context: making sure it exists first makes
  // it outlive the store when the Engine unloads (statics are destroyed in
  // reverse order of construction).
  Store() { DefaultProvidersContext(); }
  ~Store() { MarkEngineShutDown(); }

  std::mutex mu;
  // Ordered map: heterogeneous lookup by string_view without a copy.
  std::map<std::string, std::shared_ptr<const LoadedIdentity>, std::less<>>
      entries;
};

Store& TheStore() {
  static Store store;
  return store;
}

Expected<std::string> NewIdentifier() {
  unsigned char raw[16];
  if (RAND_bytes_ex(DefaultProvidersContext(), raw, sizeof raw, 0) != 1) {
    return Fail(err::kInternal, "the random generator failed");
  }
  return wendrel::base::HexEncode(raw, sizeof raw);
}

}  // namespace

Expected<std::string> StoreIdentity(std::unique_ptr<LoadedIdentity> identity) {
  Store& store = TheStore();
  std::shared_ptr<const LoadedIdentity> shared(std::move(identity));
  for (int attempt = 0; attempt < 4; ++attempt) {
    Expected<std::string> id = NewIdentifier();
    if (!id) {
      return id;
    }
    std::lock_guard lock(store.mu);
    if (store.entries.emplace(*id, shared).second) {
      return id;
    }
  }
  return Fail(err::kInternal, "no free identifier");
}

std::shared_ptr<const LoadedIdentity> FindIdentity(std::string_view certID) {
  Store& store = TheStore();
  std::lock_guard lock(store.mu);
  const auto it = store.entries.find(certID);
  return it == store.entries.end() ? nullptr : it->second;
}

bool ReleaseIdentity(std::string_view certID) {
  Store& store = TheStore();
  std::shared_ptr<const LoadedIdentity> released;
  {
    std::lock_guard lock(store.mu);
    const auto it = store.entries.find(certID);
    if (it == store.entries.end()) {
      return false;
    }
    released = std::move(it->second);
    store.entries.erase(it);
  }
  // The keys are freed (and wiped) here, outside the lock, unless another
  // thread is still using them.
  return true;
}

X509* LoadedSignCert(std::string_view certID) {
  const auto identity = FindIdentity(certID);
  return identity ? identity->signCert.get() : nullptr;
}

X509* AcquireSignCert(std::string_view certID) {
  // The holder keeps the identity alive while the reference is taken.
  const auto identity = FindIdentity(certID);
  if (!identity || X509_up_ref(identity->signCert.get()) != 1) {
    return nullptr;
  }
  return identity->signCert.get();
}

EVP_PKEY* LoadedSignKey(std::string_view certID) {
  const auto identity = FindIdentity(certID);
  return identity ? identity->signKey.get() : nullptr;
}

}  // namespace qor
