#include "text/euckr.h"

#include "base/cp949.h"
#include "text/text_codec.h"

namespace pyx {

using wendrel::base::Cp949ToUtf8;
using wendrel::base::FromCp949;
using wendrel::base::ToCp949;
using wendrel::base::Utf8ToCp949;

std::string EucKrToUtf8(std::string_view text) {
  std::string out;
  if (Cp949ToUtf8(text, FromCp949::kEachByteMarked, &out)) {
    return out;
  }
  return std::string(text);  // no converter: the bytes as they are
}

std::optional<std::string> Utf8ToEucKr(std::string_view text,
                                       std::size_t& badOffset) {
  std::string out;
  if (Utf8ToCp949(text, ToCp949::kRefuse, &out, &badOffset)) {
    return out;
  }
  return std::nullopt;
}

std::string TerminalText(std::string_view text) {
  if (IsAscii(text) || ValidUtf8(text) == text) {
    return std::string(text);
  }
  return EucKrToUtf8(text);
}

}  // namespace pyx
