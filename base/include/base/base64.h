// Base64 of RFC 4648: the standard alphabet, "=" padding on writing. The
// transport of every binary value between the library, the Engine and the
// tools, where texts of many megabytes pass.
#ifndef WENDREL_BASE_BASE64_H_
#define WENDREL_BASE_BASE64_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace wendrel::base {

// Characters of the encoding of `size` bytes: (size + 2) / 3 * 4.
constexpr std::size_t Base64EncodedLength(std::size_t size) {
  return (size + 2) / 3 * 4;
}

// One line, padded, appended to `out` in place: large binary data is built
// in one buffer without a separate Base64 copy.
void AppendBase64(std::string& out, const unsigned char* data,
                  std::size_t size);
std::string Base64Encode(const unsigned char* data, std::size_t size);
std::string Base64Encode(std::string_view bytes);

// Encodes the `size` bytes at the start of `buffer` in their own place: the
// text starts there too and takes Base64EncodedLength(size) bytes.
void EncodeBase64InPlace(unsigned char* buffer, std::size_t size);

// Reading skips blanks, tabs and line breaks anywhere. Padding is optional
// ("aGVsbG8" is "hello"), but "=" may only end the text. Any other
// character or a dangling single character makes the text invalid.

// Room enough for the decoding of a text of `textSize` characters.
constexpr std::size_t Base64DecodedCapacity(std::size_t textSize) {
  return textSize / 4 * 3 + 3;
}

// Decodes into `out`, which holds Base64DecodedCapacity(text.size())
// bytes: the number of bytes written, nullopt when `text` is not Base64.
std::optional<std::size_t> Base64DecodeInto(std::string_view text,
                                            unsigned char* out);

// Decodes into a byte container (std::string, a vector of bytes, one that
// wipes its storage); false, with `out` empty, when `text` is not Base64.
template <class Container>
bool Base64Decode(std::string_view text, Container& out) {
  // Written by index into room for the whole result, then cut to size.
  out.resize(Base64DecodedCapacity(text.size()));
  const std::optional<std::size_t> n = Base64DecodeInto(
      text, reinterpret_cast<unsigned char*>(out.data()));
  out.resize(n.value_or(0));
  return n.has_value();
}

template <class Container = std::string>
std::optional<Container> Base64Decode(std::string_view text) {
  Container out;
  if (!Base64Decode(text, out)) {
    return std::nullopt;
  }
  return out;
}

}  // namespace wendrel::base

#endif  // WENDREL_BASE_BASE64_H_
