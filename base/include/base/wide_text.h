// UTF-8 and UTF-16 on Windows, where every path and console text is wide.
#ifndef WENDREL_BASE_WIDE_TEXT_H_
#define WENDREL_BASE_WIDE_TEXT_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace wendrel::base {

// The UTF-16 form of a text in a Windows code page (65001 for UTF-8, 949,
// ...). `strict`: nullopt when the text holds a byte sequence that is not a
// character of that code page; otherwise such bytes become U+FFFD (or the
// code page's own replacement). The empty text is the empty text.
std::optional<std::wstring> WideFromCodePage(std::string_view text,
                                             unsigned codePage, bool strict);

// The UTF-16 form of UTF-8; nullopt when `utf8` is not UTF-8.
std::optional<std::wstring> WideFromUtf8(std::string_view utf8);

// UTF-8 of a wide text; a lone surrogate becomes U+FFFD. Empty for a text
// longer than the system's calls take (no path or console line is).
std::string Utf8FromWide(std::wstring_view wide);

// UTF-8 of a wide text with nothing replaced: nullopt when it holds a lone
// surrogate, which no UTF-8 names, or is longer than the system's calls
// take. The empty text is the empty text.
std::optional<std::string> StrictUtf8FromWide(std::wstring_view wide);

// Utf8FromWideInto writes the UTF-8 of `wide` to [out, out + capacity)
// without allocating, for secrets that must not be left in freed memory: the
// number of bytes written, 0 when `wide` is empty or does not fit whole
// (the buffer may then hold a part of it). A lone surrogate becomes U+FFFD.
std::size_t Utf8FromWideInto(std::wstring_view wide, char* out,
                             std::size_t capacity);

// The text of a wide text in an ANSI code page (CP_ACP, 949, ...; not
// UTF-8), for the narrow calls of other libraries: nullopt when a character
// has no exact form there (no best-fit look-alike is taken) or the text is
// longer than the system's calls take. The empty text is the empty text.
std::optional<std::string> ExactCodePageFromWide(std::wstring_view wide,
                                                 unsigned codePage);

}  // namespace wendrel::base

#endif  // WENDREL_BASE_WIDE_TEXT_H_
