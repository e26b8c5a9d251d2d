// Base64 of RFC 4648 (standard alphabet, "=" padding), the transport of every
// binary value between the library and the Engine.
#ifndef QOR_ENGINE_BASE64_H_
#define QOR_ENGINE_BASE64_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "bytes.h"

namespace qor {

// One line, padded.
std::string Base64Encode(ByteView bytes);
// The same text appended to `out`, written in place: for answers that carry
// large binary data, built in one buffer without a separate Base64 copy.
void AppendBase64(std::string& out, ByteView bytes);

// Encodes the `size` bytes at the start of `buffer` in their own place: the
// text starts there too and takes (size + 2) / 3 * 4 bytes of `buffer`. For
// answers that carry megabytes, built in one buffer.
void EncodeBase64InPlace(unsigned char* buffer, std::size_t size);

// Decodes `text`, skipping blanks, tabs and line breaks anywhere. Padding is
// optional, but "=" may only end the text. False on any other character or a
// dangling single character, leaving `out` unspecified.
template <class Container>
bool Base64Decode(std::string_view text, Container& out);

std::optional<Bytes> Base64Decode(std::string_view text);

// Room enough for the decoding of a text of `textSize` characters.
std::size_t Base64DecodedCapacity(std::size_t textSize);

// Base64Decode into `out`, which holds Base64DecodedCapacity(text.size())
// bytes: the number of bytes written, nullopt when `text` is not Base64.
// Whole groups of four alphabet characters take a fast path; blanks,
// padding and the last characters are read one by one.
std::optional<std::size_t> Base64DecodeInto(std::string_view text,
                                            unsigned char* out);

}  // namespace qor

#endif  // QOR_ENGINE_BASE64_H_
