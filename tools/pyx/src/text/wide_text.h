// UTF-8 and the UTF-16 of the Windows calls.
#ifndef PYX_WIDE_TEXT_H_
#define PYX_WIDE_TEXT_H_

#include <string>
#include <string_view>

namespace pyx {

// Empty when `utf8` is not UTF-8.
std::wstring WideFromUtf8(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string Utf8FromWide(std::wstring_view wide);

}  // namespace pyx

#endif  // PYX_WIDE_TEXT_H_
