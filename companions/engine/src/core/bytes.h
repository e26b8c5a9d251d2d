// Byte buffers. SecureBytes wipes its storage before the memory goes back to
// the heap, also when the vector grows: decrypted keys, derived keys and
// passwords live in it.
#ifndef QOR_ENGINE_BYTES_H_
#define QOR_ENGINE_BYTES_H_

#include <cstddef>
#include <string_view>
#include <vector>

#include "base/wipe.h"

namespace qor {

using Bytes = std::vector<unsigned char>;

using SecureBytes =
    std::vector<unsigned char, wendrel::base::WipingAllocator<unsigned char>>;

// A view of bytes that arrived as a C text or a file.
struct ByteView {
  const unsigned char* data = nullptr;
  std::size_t size = 0;

  ByteView() = default;
  ByteView(const unsigned char* d, std::size_t n) : data(d), size(n) {}
  template <class Alloc>
  ByteView(const std::vector<unsigned char, Alloc>& v)  // NOLINT: implicit
      : data(v.data()), size(v.size()) {}
  explicit ByteView(std::string_view s)
      : data(reinterpret_cast<const unsigned char*>(s.data())),
        size(s.size()) {}
  bool empty() const { return size == 0; }
};

}  // namespace qor

#endif  // QOR_ENGINE_BYTES_H_
