#include "library.h"

#include "euckr.h"
#include "failure.h"

namespace pyx {

LibError LastError() {
  LibError e;
  e.code = GetLastErrorCode();
  LibText msg(GetLastErrorMsg());
  e.message = EucKrToUtf8(Str(msg));
  return e;
}

void ThrowLastError(std::string_view what) {
  const LibError e = LastError();
  throw Failure(
      kExitFailed,
      std::string(what) + ": " + std::to_string(e.code) + " " + e.message,
      e.code);
}

void ThrowCode(std::string_view what, int32_t code) {
  const LibError e = LastError();
  // The slot holds the export's code; an export that returned a different
  // code would be a library fault, and the returned code is the truth.
  const std::string message =
      e.code == code ? e.message : std::string("(no message)");
  throw Failure(kExitFailed,
                std::string(what) + ": " + std::to_string(code) + " " + message,
                code);
}

LibSession::LibSession() {
  const uint32_t rc = Initialize();
  if (rc != 0) {
    const LibError e = LastError();
    Destroy();
    throw Failure(
        kExitFailed,
        "cannot start the library: " + std::to_string(rc) + " " + e.message,
        static_cast<int32_t>(rc));
  }
  const uint32_t cs = SetCharset("UTF-8", "UTF-8");
  if (cs != 0) {
    const LibError e = LastError();
    Destroy();
    throw Failure(
        kExitFailed,
        "cannot choose UTF-8: " + std::to_string(cs) + " " + e.message,
        static_cast<int32_t>(cs));
  }
}

LibSession::~LibSession() { Destroy(); }

}  // namespace pyx
