// Conversions between the system ANSI code page (CP949, the Unified Hangul
// Code, a superset of EUC-KR) and UTF-8, with the replacements the system
// conversion calls make: a byte sequence that is not valid in the source
// becomes the source code page's default character (U+FFFD for UTF-8,
// U+30FB for CP949), and a character the target cannot hold becomes the
// target's default character ("?" for CP949).
#ifndef WENDREL_PLATFORM_CODEPAGE_H_
#define WENDREL_PLATFORM_CODEPAGE_H_

#include <string>
#include <string_view>

namespace wendrel::platform {

// Both return false only when the system has no converter for the pair;
// *out then holds nothing.
bool AnsiToUtf8(std::string_view ansi, std::string* out);
bool Utf8ToAnsi(std::string_view utf8, std::string* out);

// Utf8ToAnsi without any replacement, for texts whose exact bytes matter
// (what is signed, paths, passwords): true with *out holding the ANSI text
// only when every byte sequence is valid UTF-8 and every character has its
// own ANSI form, with no best-fit look-alike ("e" for "é"); false, with *out
// empty, otherwise and when the system has no converter. An empty text
// converts to the empty text.
bool Utf8ToAnsiExact(std::string_view utf8, std::string* out);

}  // namespace wendrel::platform

#endif  // WENDREL_PLATFORM_CODEPAGE_H_
