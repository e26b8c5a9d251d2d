// The four callbacks the host library registers, and the Engine port built
// on them.
#ifndef TAVLO_DIALOG_HOST_LINK_H_
#define TAVLO_DIALOG_HOST_LINK_H_

#include "engine_port.h"

namespace tavlo {

using ListFn = const char* (*)(const char*, const char*);
using LoadFn = char* (*)(const char*, const char*, const char*);
using ReleaseFn = char* (*)(const char*);
using AllowExpiredFn = char* (*)(const char*);
using MemFreeFn = void (*)(void*);

struct HostCallbacks {
  ListFn list = nullptr;        // Engine ordinal 8, answer not ours
  LoadFn load = nullptr;        // Engine ordinal 9, answer ours to free
  ReleaseFn release = nullptr;  // Engine ordinal 11, answer ours to free
  AllowExpiredFn allowExpired = nullptr;  // Engine ordinal 204, likewise
  // The host library's MEMFree, found through the library the callbacks live
  // in. Null when it cannot be found: the answers are then leaked rather
  // than handed to an allocator that does not own them.
  MemFreeFn memFree = nullptr;

  bool complete() const {
    return list != nullptr && load != nullptr && release != nullptr &&
           allowExpired != nullptr;
  }
};

// Finds MEMFree in the shared object that holds `callback`, without loading
// anything new.
MemFreeFn FindMemFree(void* callback);

// The Engine's last-failure entry (ordinal 67), whose answer the Engine
// keeps; it reports the failure last recorded on the calling thread.
using LastFailureFn = const char* (*)();
inline constexpr char kEngineFileName[] = "QorModule64.dll";
inline constexpr int kEngineLastFailureOrdinal = 67;

// Finds the last-failure entry of the Engine that the host library loaded
// from this library's own folder, without loading anything new: null when
// no Engine is loaded from there or it lacks the entry.
LastFailureFn FindEngineLastFailure();

class CallbackEnginePort final : public EnginePort {
 public:
  explicit CallbackEnginePort(const HostCallbacks& callbacks)
      : cb_(callbacks) {}
  void SetAllowExpired(std::string_view value) override;
  CertList ListCertificates() override;
  LoadResult Load(const CertEntry& cert, const SecretBuffer& password) override;
  void Release(const std::string& certID) override;

 private:
  HostCallbacks cb_;
};

}  // namespace tavlo

#endif  // TAVLO_DIALOG_HOST_LINK_H_
