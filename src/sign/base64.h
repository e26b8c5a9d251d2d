// Base64 of RFC 4648 as the library writes and reads it: the standard
// alphabet, "=" padding, no line breaks. Binary data (keys, IVs, plaintext
// and ciphertext) crosses the JSON boundary to the Engine in this form, and
// texts can be many megabytes. The shared coder with the library's rules.
#ifndef WENDREL_SIGN_BASE64_H_
#define WENDREL_SIGN_BASE64_H_

#include <cstddef>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/base64.h"

namespace wendrel {

// Length of the encoding of size bytes: 4 * ceil(size / 3). Throws
// std::length_error when that does not fit in size_t.
inline size_t Base64EncodedSize(size_t size) {
  const size_t groups = size / 3 + (size % 3 != 0 ? 1 : 0);
  if (groups > std::numeric_limits<size_t>::max() / 4) {
    throw std::length_error("Base64 text too long");
  }
  return groups * 4;
}

// Writes the encoding of size bytes at data to out, which must hold
// Base64EncodedSize(size) characters; no terminator is written. Lets a
// caller encode a secret straight into storage that it wipes later.
inline void Base64EncodeInto(const void* data, size_t size, char* out) {
  base::Base64EncodeInto(static_cast<const unsigned char*>(data), size, out);
}

// The encoding of size bytes at data (data may be null when size is 0).
inline std::string Base64Encode(const void* data, size_t size) {
  std::string text(Base64EncodedSize(size), '\0');
  Base64EncodeInto(data, size, text.data());
  return text;
}

// Reading accepts the padding left out or given in part ("aGVsbG8" is
// "hello"): up to two trailing "=" are dropped and the rest is read.

// The number of bytes a text decodes to, judged by its length and trailing
// "=" only: nullopt when, without the padding, one character would be left
// over after the groups of four. The characters themselves are judged by
// Base64DecodeInto.
inline std::optional<size_t> Base64DecodedSize(std::string_view text) {
  return base::Base64DecodedSize(text);
}

// Decodes text into out, which must hold Base64DecodedSize(text) bytes; out
// may be text's own storage (decoding in place), since each group of four
// characters is read before its three bytes are written. Returns false for
// a single character left over, a character outside the alphabet (a blank
// included), "=" anywhere but in the last one or two places, or leftover
// bits that are not zero; the bytes in out are then meaningless.
inline bool Base64DecodeInto(std::string_view text, unsigned char* out) {
  return base::Base64DecodeInto(text, out, base::kStrictBase64).has_value();
}

// The decoded bytes, or nullopt for a text that is not valid Base64: never
// a partial result.
inline std::optional<std::vector<unsigned char>> Base64Decode(
    std::string_view text) {
  std::optional<size_t> size = Base64DecodedSize(text);
  if (!size) {
    return std::nullopt;
  }
  std::vector<unsigned char> bytes(*size);
  if (!Base64DecodeInto(text, bytes.data())) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace wendrel

#endif  // WENDREL_SIGN_BASE64_H_
