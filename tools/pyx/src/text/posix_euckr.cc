// CP949 conversions through iconv.
#include <errno.h>
#include <iconv.h>

#include "euckr.h"
#include "text_codec.h"

namespace pyx {
namespace {

class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (valid()) {
      iconv_close(cd_);
    }
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

}  // namespace

std::string EucKrToUtf8(std::string_view text) {
  if (IsAscii(text)) {
    return std::string(text);
  }
  Iconv cd("UTF-8", "CP949");
  if (!cd.valid()) {
    return std::string(text);
  }
  std::string out;
  char buffer[256];
  // iconv takes a non-const input pointer but does not write through it.
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  while (inLeft > 0) {
    char* o = buffer;
    size_t oLeft = sizeof buffer;
    const size_t r = iconv(cd.get(), &in, &inLeft, &o, &oLeft);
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
  Iconv cd("CP949", "UTF-8");
  if (!cd.valid()) {
    return std::nullopt;
  }
  std::string out;
  char buffer[256];
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  while (inLeft > 0) {
    char* o = buffer;
    size_t oLeft = sizeof buffer;
    const size_t r = iconv(cd.get(), &in, &inLeft, &o, &oLeft);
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
