// The conversions run straight between CP949 and UTF-8 through iconv rather
// than through UTF-16: every character of one has a single UTF-16 form, so
// the results, replacements included, are those of the two-step route.
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/codepage.h"

namespace wendrel::platform {
namespace {

// An iconv descriptor; (iconv_t)-1 stands for none.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (IsOpen()) {
      iconv_close(cd_);
    }
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  bool IsOpen() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

bool IsAscii(std::string_view text) {
  const char* p = text.data();
  size_t n = text.size();
  while (n >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if ((word & 0x8080808080808080ULL) != 0) {
      return false;
    }
    p += 8;
    n -= 8;
  }
  while (n-- > 0) {
    if ((static_cast<unsigned char>(*p++) & 0x80) != 0) {
      return false;
    }
  }
  return true;
}

// Length of the UTF-8 sequence at the start of s when it is a valid one, or
// of its longest invalid prefix (the "maximal subpart", at least 1) when not;
// *valid tells which.
size_t Utf8Sequence(const unsigned char* s, size_t n, bool* valid) {
  unsigned char b = s[0];
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b < 0x80) {
    *valid = true;
    return 1;
  } else if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    if (b == 0xE0) {
      lo = 0xA0;
    }
    if (b == 0xED) {
      hi = 0x9F;  // no UTF-16 surrogates
    }
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    if (b == 0xF0) {
      lo = 0x90;
    }
    if (b == 0xF4) {
      hi = 0x8F;
    }
  } else {
    *valid = false;
    return 1;
  }
  size_t i = 1;
  for (; i <= need; ++i) {
    if (i >= n) {
      *valid = false;
      return i;
    }
    unsigned char c = s[i];
    if (c < lo || c > hi) {
      *valid = false;
      return i;
    }
    lo = 0x80;
    hi = 0xBF;
  }
  *valid = true;
  return need + 1;
}

constexpr char kUtf8Replacement[] = "\xEF\xBF\xBD";   // U+FFFD
constexpr char kCp949Replacement[] = "\xE3\x83\xBB";  // U+30FB, as UTF-8

enum class Direction { kToUtf8, kToAnsi };

// Runs the whole text through iconv, growing the output on E2BIG and putting
// the replacement in place of what iconv refuses.
bool Convert(std::string_view in, Direction direction, std::string* out) {
  Iconv cd(direction == Direction::kToUtf8 ? "UTF-8" : "CP949",
           direction == Direction::kToUtf8 ? "CP949" : "UTF-8");
  if (!cd.IsOpen()) {
    return false;
  }
  out->clear();
  // Hangul grows from 2 to 3 bytes towards UTF-8 and shrinks the other way.
  size_t capacity =
      direction == Direction::kToUtf8 ? in.size() * 3 / 2 + 16 : in.size() + 16;
  out->resize(capacity);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  size_t used = 0;
  while (srcLeft > 0) {
    char* dst = out->data() + used;
    size_t dstLeft = out->size() - used;
    size_t rc = iconv(cd.get(), &src, &srcLeft, &dst, &dstLeft);
    int error = errno;
    used = out->size() - dstLeft;
    if (rc != static_cast<size_t>(-1)) {
      break;
    }
    // Room for the largest replacement, whatever the reason we stopped.
    if (out->size() - used < 8 || error == E2BIG) {
      out->resize(out->size() * 2 + 16);
      if (error == E2BIG) {
        continue;
      }
    }
    if (error != EILSEQ && error != EINVAL) {
      return false;
    }
    auto* s = reinterpret_cast<unsigned char*>(src);
    size_t skip;
    const char* replacement;
    if (direction == Direction::kToUtf8) {
      // A lead byte takes its trail byte with it when there is one.
      skip = (s[0] >= 0x81 && s[0] <= 0xFE && srcLeft >= 2 && s[1] >= 0x41) ? 2
                                                                            : 1;
      replacement = kCp949Replacement;
    } else {
      // An invalid sequence and a character CP949 lacks both end as "?".
      bool valid;
      skip = Utf8Sequence(s, srcLeft, &valid);
      replacement = "?";
    }
    size_t length = std::strlen(replacement);
    std::memcpy(out->data() + used, replacement, length);
    used += length;
    src += skip;
    srcLeft -= skip;
  }
  out->resize(used);
  return true;
}

}  // namespace

bool AnsiToUtf8(std::string_view ansi, std::string* out) {
  if (IsAscii(ansi)) {
    out->assign(ansi);
    return true;
  }
  return Convert(ansi, Direction::kToUtf8, out);
}

bool Utf8ToAnsi(std::string_view utf8, std::string* out) {
  if (IsAscii(utf8)) {
    out->assign(utf8);
    return true;
  }
  return Convert(utf8, Direction::kToAnsi, out);
}

}  // namespace wendrel::platform
