// A value or the Failure that prevented it.
#ifndef QOR_ENGINE_EXPECTED_H_
#define QOR_ENGINE_EXPECTED_H_

#include <cassert>
#include <string>
#include <utility>
#include <variant>

#include "core/errors.h"

namespace qor {

// Index 0 of the variant is the value and index 1 the Failure, so T must not itself be Failure.
// The implicit constructors let a function return either a plain value or Fail(...).
template <class T>
class Expected {
 public:
  Expected(T value) : v_(std::move(value)) {}            // NOLINT: implicit
  Expected(Failure failure) : v_(std::move(failure)) {}  // NOLINT: implicit

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() {
    // With NDEBUG the assert is gone, and std::get throws std::bad_variant_access instead.
    assert(ok() && "value() of a failed Expected");
    return std::get<0>(v_);
  }
  const T& value() const {
    assert(ok() && "value() of a failed Expected");
    return std::get<0>(v_);
  }
  T& operator*() { return value(); }
  T* operator->() { return &value(); }

  const Failure& failure() const {
    assert(!ok() && "failure() of a successful Expected");
    return std::get<1>(v_);
  }
  // Moves the failure out, so that it can be returned as an Expected of another type; call it
  // once, and only after ok() was false.
  Failure&& TakeFailure() { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Failure> v_;
};

// Success or failure without a value.
using Status = Expected<std::monostate>;
inline Status Ok() { return std::monostate{}; }

inline Failure Fail(uint32_t code, std::string message) {
  return Failure{code, std::move(message)};
}

}  // namespace qor

#endif  // QOR_ENGINE_EXPECTED_H_
