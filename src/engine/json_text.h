// Writing texts into hand-made JSON answers.
#ifndef WENDREL_ENGINE_JSON_TEXT_H_
#define WENDREL_ENGINE_JSON_TEXT_H_

#include <string>
#include <string_view>

namespace wendrel {

// text as a JSON string in double quotes. Quotes, backslashes and control
// characters are escaped; every other byte stays as it is, so that a text in
// any code page reads back unchanged.
std::string QuoteJsonBytes(std::string_view text);

}  // namespace wendrel

#endif  // WENDREL_ENGINE_JSON_TEXT_H_
