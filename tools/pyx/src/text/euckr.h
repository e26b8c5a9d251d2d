// Conversion of the library's Korean messages (EUC-KR, as its code page
// CP949) to UTF-8 for the terminal.
#ifndef PYX_EUCKR_H_
#define PYX_EUCKR_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/ascii.h"

namespace pyx {

// Converts CP949 text to UTF-8. Bytes that do not convert become U+FFFD, so a
// message is never lost entirely.
std::string EucKrToUtf8(std::string_view text);

// Converts UTF-8 text to CP949 without replacing anything. On a byte
// sequence that is not UTF-8 or a character CP949 lacks, returns nothing and
// sets `badOffset` to the byte offset where conversion stopped.
std::optional<std::string> Utf8ToEucKr(std::string_view text,
                                       std::size_t& badOffset);

// True when every byte is ASCII, which both code pages share.
using wendrel::base::IsAscii;

// Text for a UTF-8 terminal: valid UTF-8 stays as it is, anything else is
// taken as CP949 (the Engine and the library quote texts in that code page).
std::string TerminalText(std::string_view text);

}  // namespace pyx

#endif  // PYX_EUCKR_H_
