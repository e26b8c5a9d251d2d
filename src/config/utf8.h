// Checking UTF-8 text, the encoding of the configuration files.
#ifndef WENDREL_CONFIG_UTF8_H_
#define WENDREL_CONFIG_UTF8_H_

#include <string_view>

namespace wendrel {

// True when text is well-formed UTF-8: no stray continuation bytes, no
// overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

}  // namespace wendrel

#endif  // WENDREL_CONFIG_UTF8_H_
