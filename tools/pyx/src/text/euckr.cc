#include "euckr.h"

#include <algorithm>

#include "text_codec.h"

namespace pyx {

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80;
  });
}

std::string TerminalText(std::string_view text) {
  if (IsAscii(text) || ValidUtf8(text) == text) {
    return std::string(text);
  }
  return EucKrToUtf8(text);
}

}  // namespace pyx
