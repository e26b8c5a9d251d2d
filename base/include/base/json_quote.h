// JSON strings written byte for byte: only the quote, the backslash and the
// control characters are escaped (\n, \r and \t by name, the rest as
// \u00XX). Bytes above 0x7F are never reinterpreted, so a text in the ANSI
// code page reads back as the same bytes; a writer that must give valid
// UTF-8 makes its text valid first.
#ifndef WENDREL_BASE_JSON_QUOTE_H_
#define WENDREL_BASE_JSON_QUOTE_H_

#include <string>
#include <string_view>

namespace wendrel::base {

// Appends `text` as a JSON string, quotes included.
void AppendJsonString(std::string& out, std::string_view text);

// `text` as a JSON string, quotes included.
std::string JsonString(std::string_view text);

}  // namespace wendrel::base

#endif  // WENDREL_BASE_JSON_QUOTE_H_
