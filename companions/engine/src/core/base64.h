// Base64 for the Engine's byte buffers: the shared reader and writer (RFC
// 4648, padded on writing, padding optional and blanks skipped on reading),
// taking the Engine's ByteView.
#ifndef QOR_ENGINE_BASE64_H_
#define QOR_ENGINE_BASE64_H_

#include <optional>
#include <string>
#include <string_view>

#include "base/base64.h"
#include "core/bytes.h"

namespace qor {

using wendrel::base::Base64DecodedCapacity;
using wendrel::base::Base64DecodedSize;
using wendrel::base::Base64DecodeInto;
using wendrel::base::Base64EncodedLength;
using wendrel::base::Base64EncodeInto;
using wendrel::base::EncodeBase64InPlace;

inline std::string Base64Encode(ByteView bytes) {
  return wendrel::base::Base64Encode(bytes.data, bytes.size);
}

inline void AppendBase64(std::string& out, ByteView bytes) {
  wendrel::base::AppendBase64(out, bytes.data, bytes.size);
}

template <class Container>
bool Base64Decode(std::string_view text, Container& out) {
  return wendrel::base::Base64Decode(text, out);
}

inline std::optional<Bytes> Base64Decode(std::string_view text) {
  return wendrel::base::Base64Decode<Bytes>(text);
}

}  // namespace qor

#endif  // QOR_ENGINE_BASE64_H_
