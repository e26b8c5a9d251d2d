// pyx's handle on libwendrelPyx: the session from Initialize to Destroy,
// result buffers released with MEMFree, and the library's last error.
#ifndef PYX_LIBRARY_H_
#define PYX_LIBRARY_H_

#include <wendrelPyx.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pyx {

struct MemFreeDeleter {
  void operator()(void* p) const { MEMFree(p); }
};
// A result buffer of the library.
using LibText = std::unique_ptr<char, MemFreeDeleter>;
using LibBytes = std::unique_ptr<unsigned char, MemFreeDeleter>;

inline std::string Str(const LibText& t) {
  return t ? std::string(t.get()) : std::string();
}

struct LibError {
  int32_t code = 0;
  std::string message;  // UTF-8
};

// The last code and its message, converted from EUC-KR.
LibError LastError();

// The Engine's reason for the failure the library just reported with
// `code`, in UTF-8: from the library's diagnostic lines written since the
// last look, else from the Engine's last failure. Empty when none is known
// (the Engine's answer that it recorded no failure is no reason). The
// Engine's error number goes to `engineCode` when it gave one.
std::string FailureDetail(int32_t code,
                          std::optional<uint32_t>* engineCode = nullptr);

// Throws a Failure carrying the library's last error, prefixed by `what`.
[[noreturn]] void ThrowLastError(std::string_view what);
// Throws a Failure for the code `code` (as an export returned it).
[[noreturn]] void ThrowCode(std::string_view what, int32_t code);

// Initialize, then UTF-8 for both directions; Destroy on the way out.
// Throws when the library or a companion library cannot be loaded.
class LibSession {
 public:
  LibSession();
  ~LibSession();
  LibSession(const LibSession&) = delete;
  LibSession& operator=(const LibSession&) = delete;
};

}  // namespace pyx

#endif  // PYX_LIBRARY_H_
