#include "text/euckr.h"

#include "text/text_codec.h"

namespace pyx {

std::string TerminalText(std::string_view text) {
  if (IsAscii(text) || ValidUtf8(text) == text) {
    return std::string(text);
  }
  return EucKrToUtf8(text);
}

}  // namespace pyx
