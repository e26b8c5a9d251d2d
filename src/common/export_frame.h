// The frame every export runs in: the body states its checks and its
// operation and sets the code; the frame stores the code in the last-error
// slot on every path and keeps every exception inside the library.
#ifndef WENDREL_COMMON_EXPORT_FRAME_H_
#define WENDREL_COMMON_EXPORT_FRAME_H_

#include <cstdint>

#include "common/error.h"
#include "common/result.h"

namespace wendrel {

// For exports that return their code: body() returns it.
template <typename Body>
int32_t ExportCode(Body&& body) noexcept {
  int32_t code = kInternalFailure;
  try {
    code = body();
  } catch (...) {
    code = kInternalFailure;
  }
  StoreLastError(code);
  return code;
}

// For exports that return a value and keep their code aside: body(code)
// sets code and returns the value; onFailure is returned when it throws.
template <typename Result, typename Body>
Result ExportValue(Result onFailure, Body&& body) noexcept {
  int32_t code = kInternalFailure;
  Result result = onFailure;
  try {
    result = body(code);
  } catch (...) {
    code = kInternalFailure;
    result = onFailure;
  }
  StoreLastError(code);
  return result;
}

// For exports that return a result buffer: body(code) returns a ResultPtr,
// whose ownership passes to the caller only once the body has finished.
template <typename Body>
char* ExportText(Body&& body) noexcept {
  int32_t code = kInternalFailure;
  char* result = nullptr;
  try {
    ResultPtr owned = body(code);
    // A lent text belongs to someone else: the caller gets a copy.
    result = owned.get_deleter().owned ? owned.release()
                                       : CopyResult(owned.get());
  } catch (...) {
    code = kInternalFailure;
  }
  StoreLastError(code);
  return result;
}

}  // namespace wendrel

#endif  // WENDREL_COMMON_EXPORT_FRAME_H_
