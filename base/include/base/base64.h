// Base64 of RFC 4648: the standard alphabet, "=" padding on writing. The
// transport of every binary value between the library, the Engine and the
// tools, where texts of many megabytes pass. One coder for all of them:
// vector paths where the processor has them (chosen once, at first use),
// the scalar one elsewhere, with the same results; what a reader accepts is
// a matter of rules, since the library and the Engine read differently.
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

// Writes the padded encoding of `size` bytes to `out`, which holds
// Base64EncodedLength(size) characters; no terminator. `data` may be null
// when size is 0.
void Base64EncodeInto(const unsigned char* data, std::size_t size, char* out);

// One line, padded, appended to `out` in place: large binary data is built
// in one buffer without a separate Base64 copy.
void AppendBase64(std::string& out, const unsigned char* data,
                  std::size_t size);
std::string Base64Encode(const unsigned char* data, std::size_t size);
std::string Base64Encode(std::string_view bytes);

// Encodes the `size` bytes at the start of `buffer` in their own place: the
// text starts there too and takes Base64EncodedLength(size) bytes.
void EncodeBase64InPlace(unsigned char* buffer, std::size_t size);

// What a reader accepts besides whole groups of alphabet characters.
struct Base64Rules {
  // Blanks, tabs and line breaks anywhere are skipped; else refused.
  bool skipBlanks;
  enum class Padding {
    // "=" ends the text only, and comes whole ("Zg==", "Zm8=") or not at
    // all ("Zg", "Zm8").
    kWholeOrNone,
    // Up to two trailing "=" are ignored, whatever the length before them:
    // the padding whole, in part ("Zg=") or left out.
    kUpToTwoIgnored,
  } padding;
  // The bits a last group of two or three characters leaves over must be
  // zero, so that each byte string has one text (give or take padding).
  bool zeroLeftoverBits;
};

// The Engine's reader, and the default: blanks skipped, padding whole or
// none, leftover bits ignored.
inline constexpr Base64Rules kLenientBase64 = {
    true, Base64Rules::Padding::kWholeOrNone, false};
// The library's reader of the Engine's answers: nothing but the alphabet,
// up to two trailing "=" ignored, leftover bits zero.
inline constexpr Base64Rules kStrictBase64 = {
    false, Base64Rules::Padding::kUpToTwoIgnored, true};

// Room enough for the decoding of a text of `textSize` characters.
constexpr std::size_t Base64DecodedCapacity(std::size_t textSize) {
  return textSize / 4 * 3 + 3;
}

// The exact number of bytes a text without blanks decodes to, judged by
// its length and up to two trailing "=": nullopt when one character would
// be left over after the groups of four. The characters themselves are
// judged by Base64DecodeInto.
std::optional<std::size_t> Base64DecodedSize(std::string_view text);

// Decodes into `out`, which holds Base64DecodedCapacity(text.size()) bytes
// (or, for a text without blanks, Base64DecodedSize(text)): the number of
// bytes written, nullopt when `text` breaks the rules (the bytes in out are
// then meaningless). `out` may be the text's own storage: no byte is
// written before the characters it comes from are read.
std::optional<std::size_t> Base64DecodeInto(
    std::string_view text, unsigned char* out,
    const Base64Rules& rules = kLenientBase64);

// Decodes into a byte container (std::string, a vector of bytes, one that
// wipes its storage); false, with `out` empty, when `text` breaks the rules.
template <class Container>
bool Base64Decode(std::string_view text, Container& out,
                  const Base64Rules& rules = kLenientBase64) {
  // Written by index into room for the whole result, then cut to size.
  out.resize(Base64DecodedCapacity(text.size()));
  const std::optional<std::size_t> n = Base64DecodeInto(
      text, reinterpret_cast<unsigned char*>(out.data()), rules);
  out.resize(n.value_or(0));
  return n.has_value();
}

template <class Container = std::string>
std::optional<Container> Base64Decode(
    std::string_view text, const Base64Rules& rules = kLenientBase64) {
  Container out;
  if (!Base64Decode(text, out, rules)) {
    return std::nullopt;
  }
  return out;
}

}  // namespace wendrel::base

#endif  // WENDREL_BASE_BASE64_H_
