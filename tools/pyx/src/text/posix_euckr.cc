// CP949 conversions through iconv.
#include <errno.h>

#include "base/iconv_handle.h"
#include "text/euckr.h"

namespace pyx {

using wendrel::base::IconvHandle;

std::string EucKrToUtf8(std::string_view text) {
  if (IsAscii(text)) {
    return std::string(text);
  }
  IconvHandle cd("UTF-8", "CP949");
  if (!cd.is_open()) {
    return std::string(text);
  }
  std::string out;
  char buffer[256];
  const char* in = text.data();
  size_t inLeft = text.size();
  while (inLeft > 0) {
    char* o = buffer;
    size_t oLeft = sizeof buffer;
    const size_t r = cd.Step(&in, &inLeft, &o, &oLeft);
    out.append(buffer, sizeof buffer - oLeft);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) {
        continue;
      }
      // EILSEQ or EINVAL: one undecodable byte, shown as U+FFFD.
      out += "\xef\xbf\xbd";
      ++in;
      --inLeft;
    }
  }
  return out;
}

std::optional<std::string> Utf8ToEucKr(std::string_view text,
                                       std::size_t& badOffset) {
  badOffset = 0;
  if (IsAscii(text)) {
    return std::string(text);
  }
  IconvHandle cd("CP949", "UTF-8");
  if (!cd.is_open()) {
    return std::nullopt;
  }
  std::string out;
  char buffer[256];
  const char* in = text.data();
  size_t inLeft = text.size();
  while (inLeft > 0) {
    char* o = buffer;
    size_t oLeft = sizeof buffer;
    const size_t r = cd.Step(&in, &inLeft, &o, &oLeft);
    out.append(buffer, sizeof buffer - oLeft);
    // glibc counts a character it had to replace in the return value; this
    // conversion names no replacement, so any such count is a loss too.
    if (r == static_cast<size_t>(-1) ? errno != E2BIG : r != 0) {
      badOffset = text.size() - inLeft;
      return std::nullopt;
    }
  }
  return out;
}

}  // namespace pyx
