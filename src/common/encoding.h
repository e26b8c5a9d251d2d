// Text conversions between the caller's code page and the Engine's, and the
// formatting of file paths into fixed buffers.
#ifndef WENDREL_COMMON_ENCODING_H_
#define WENDREL_COMMON_ENCODING_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "base/ascii.h"

namespace wendrel {

// Code page numbers of the charset settings.
inline constexpr int kCodePageUtf8 = 65001;
inline constexpr int kCodePageEucKr = 51949;

// ANSI (CP949) to UTF-8 and back. Invalid input is replaced, never refused;
// a conversion the system cannot make gives the empty text.
std::string AnsiToUtf8(std::string_view text);
std::string Utf8ToAnsi(std::string_view text);

// True when every byte is below 0x80: such a text reads the same in UTF-8
// and in the ANSI code page, and needs no conversion (and no copy).
using base::IsAscii;

enum class ExactConversion {
  kUnchanged,  // ASCII: the text itself is its ANSI form; *out is untouched
  kConverted,  // *out holds the ANSI form
  kRefused,    // invalid UTF-8, or a character without an ANSI form
};
// UTF-8 to ANSI for texts whose exact bytes matter: what is signed, paths,
// passwords. A text that the replacing conversion would change is refused,
// as is every text when the system has no converter.
ExactConversion Utf8ToAnsiExact(std::string_view text, std::string* out);

// Formats into buffer, which holds capacity characters with the terminator,
// as snprintf does. Returns the number of characters written, or -1 when the
// result does not fit (the buffer then holds the empty text) or formatting
// fails: a cut path would name another file.
int FormatWide(char* buffer, size_t capacity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace wendrel

#endif  // WENDREL_COMMON_ENCODING_H_
