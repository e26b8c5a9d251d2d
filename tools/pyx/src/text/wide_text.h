// UTF-8 and the UTF-16 of the Windows calls, as pyx uses them: a text that
// is not UTF-8 gives the empty wide text, which names no file.
#ifndef PYX_WIDE_TEXT_H_
#define PYX_WIDE_TEXT_H_

#include <string>
#include <string_view>

#include "base/wide_text.h"

namespace pyx {

inline std::wstring WideFromUtf8(std::string_view utf8) {
  return wendrel::base::WideFromUtf8(utf8).value_or(std::wstring());
}

// Unpaired surrogates become U+FFFD.
using wendrel::base::Utf8FromWide;

}  // namespace pyx

#endif  // PYX_WIDE_TEXT_H_
