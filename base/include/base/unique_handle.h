// One owning pointer for every C object that a free function releases:
// Release<T> is specialised once per type (WENDREL_RELEASE, at global
// scope), and UniquePtr<T> calls it.
#ifndef WENDREL_BASE_UNIQUE_HANDLE_H_
#define WENDREL_BASE_UNIQUE_HANDLE_H_

#include <memory>

namespace wendrel::base {

template <typename T>
struct Release;

template <typename T>
struct Deleter {
  void operator()(T* p) const noexcept { Release<T>::Free(p); }
};

template <typename T>
using UniquePtr = std::unique_ptr<T, Deleter<T>>;

}  // namespace wendrel::base

// Names the function that releases a Type; used outside any namespace.
#define WENDREL_RELEASE(Type, ...)                                   \
  namespace wendrel::base {                                        \
  template <>                                                        \
  struct Release<Type> {                                             \
    static void Free(Type* p) noexcept { __VA_ARGS__; }              \
  };                                                                 \
  }

#endif  // WENDREL_BASE_UNIQUE_HANDLE_H_
