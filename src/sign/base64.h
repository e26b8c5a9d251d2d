// Base64 of RFC 4648: the standard alphabet, "=" padding, no line breaks.
// Binary data (keys, IVs, plaintext and ciphertext) crosses the JSON
// boundary to the Engine in this form, and texts can be many megabytes.
#ifndef WENDREL_SIGN_BASE64_H_
#define WENDREL_SIGN_BASE64_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wendrel {

// Length of the encoding of size bytes: 4 * ceil(size / 3). Throws
// std::length_error when that does not fit in size_t.
size_t Base64EncodedSize(size_t size);

// Writes the encoding of size bytes at data to out, which must hold
// Base64EncodedSize(size) characters; no terminator is written. Lets a
// caller encode a secret straight into storage that it wipes later.
void Base64EncodeInto(const void* data, size_t size, char* out);

// The encoding of size bytes at data (data may be null when size is 0).
std::string Base64Encode(const void* data, size_t size);

// Reading accepts the padding left out or given in part ("aGVsbG8" is
// "hello"): up to two trailing "=" are dropped and the rest is read.

// The number of bytes a text decodes to, judged by its length and trailing
// "=" only: nullopt when, without the padding, one character would be left
// over after the groups of four. The characters themselves are judged by
// Base64DecodeInto.
std::optional<size_t> Base64DecodedSize(std::string_view text);

// Decodes text into out, which must hold Base64DecodedSize(text) bytes; out
// may be text's own storage (decoding in place), since each group of four
// characters is read before its three bytes are written. Returns false for
// a single character left over, a character outside the alphabet, "="
// anywhere but in the last one or two places, or leftover bits that are
// not zero; the bytes in out are then meaningless.
bool Base64DecodeInto(std::string_view text, unsigned char* out);

// The decoded bytes, or nullopt for a text that is not valid Base64: never
// a partial result.
std::optional<std::vector<unsigned char>> Base64Decode(std::string_view text);

}  // namespace wendrel

#endif  // WENDREL_SIGN_BASE64_H_
