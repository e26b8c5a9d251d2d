// CP949 (code page 949: the Unified Hangul Code, a superset of EUC-KR) and
// UTF-8, both ways. The binaries read bad text in different ways, each for a
// reason of its own; the ways are the choices below. Pure ASCII, the same
// bytes in both, is copied as it is.
#ifndef WENDREL_BASE_CP949_H_
#define WENDREL_BASE_CP949_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace wendrel::base {

// What a conversion from CP949 does with a byte sequence that is no CP949
// character.
enum class FromCp949 {
  // The code page's default character in its place, as the system's own
  // conversion calls put it (POSIX: U+30FB for the sequence, a lead byte
  // taking its trail byte with it; Windows: from its table, "?" for a lead
  // byte at the end). For texts that are handed on whatever they hold.
  kSystemDefault,
  // The whole text is refused: for paths, where a replaced character would
  // name another file.
  kRefuse,
  // U+FFFD for each byte that starts no character, the next byte read
  // afresh: a message stays readable and no byte after a bad one is lost.
  kEachByteMarked,
};

// What a conversion to CP949 does with a byte sequence that is not UTF-8 and
// with a character that CP949 lacks.
enum class ToCp949 {
  // "?" in their place (POSIX: one for each invalid maximal subpart and for
  // each character; Windows: the system's best fit where it has one, else
  // "?" for each UTF-16 unit).
  kSystemDefault,
  // The whole text is refused, and no look-alike taken: for texts whose
  // exact bytes matter (what is signed, paths, passwords).
  kRefuse,
  // Text that is not UTF-8 is refused; a character CP949 lacks becomes the
  // system's look-alike ("e" for "é") or "?": for names shown to a reader.
  kLookAlike,
};

// Cp949ToUtf8: the UTF-8 form of `cp949` in *out, true. False, with *out
// empty, when `bad` refuses the text or the system has no converter for
// the pair.
bool Cp949ToUtf8(std::string_view cp949, FromCp949 bad, std::string* out);

// Utf8ToCp949: the CP949 form of `utf8` in *out, true. False, with *out
// empty, when `bad` refuses the text or the system has no converter; then
// *badOffset, when given, holds the offset of the first byte of the first
// sequence refused (0 without a converter).
bool Utf8ToCp949(std::string_view utf8, ToCp949 bad, std::string* out,
                 std::size_t* badOffset = nullptr);

}  // namespace wendrel::base

#endif  // WENDREL_BASE_CP949_H_
