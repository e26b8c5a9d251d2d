// The conversions run straight between CP949 and UTF-8 through iconv rather
// than through UTF-16: every character of one has a single UTF-16 form, so
// the results, replacements included, are those of the two-step route.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/ascii.h"
#include "base/iconv_handle.h"
#include "platform/codepage.h"

namespace wendrel::platform {
namespace {

using base::IconvHandle;
using base::IsAscii;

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

constexpr char kCp949Replacement[] = "\xE3\x83\xBB";  // U+30FB, as UTF-8

enum class Direction { kToUtf8, kToAnsi };

// The length of the character that starts at s, as the source code page
// counts it: a CP949 lead byte takes its trail byte with it when there is
// one; UTF-8 takes a valid sequence or its longest invalid prefix.
size_t CharacterLength(Direction direction, const unsigned char* s, size_t n) {
  if (direction == Direction::kToUtf8) {
    return (s[0] >= 0x81 && s[0] <= 0xFE && n >= 2 && s[1] >= 0x41) ? 2 : 1;
  }
  bool valid;
  return Utf8Sequence(s, n, &valid);
}

class Converter {
 public:
  Converter(iconv_t cd, Direction direction, std::string* out)
      : cd_(cd), direction_(direction), out_(out) {}

  // Converts [src, src + n) in one call, appending to the output. On
  // failure the output is as it was and *stop holds where iconv stopped.
  bool Bulk(const char* src, size_t n, const char** stop, int* error) {
    size_t mark = used_;
    char* in = const_cast<char*>(src);
    size_t inLeft = n;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // Valid text grows by half at most towards UTF-8 (2-byte Hangul becomes
    // 3 bytes) and never towards CP949. Asking for the worst case of every
    // piece up front would keep doubling the output near its end.
    size_t room = direction_ == Direction::kToUtf8 ? inLeft + inLeft / 2 + 16
                                                   : inLeft + 16;
    for (;;) {
      Reserve(room);
      char* dst = out_->data() + used_;
      size_t dstLeft = out_->size() - used_;
      size_t rc = iconv(cd_, &in, &inLeft, &dst, &dstLeft);
      *error = errno;
      used_ = out_->size() - dstLeft;
      if (rc != static_cast<size_t>(-1)) {
        return true;
      }
      if (*error != E2BIG) {
        used_ = mark;
        *stop = in;
        return false;
      }
      // More than valid text needs: room for the worst of what is left.
      room = inLeft * 3 + 16;
    }
  }

  // One character, or the code page's default character in its place;
  // false when it took the default character.
  bool Single(const char* src, size_t n) {
    const char* stop;
    int error;
    if (Bulk(src, n, &stop, &error)) {
      return true;
    }
    Append(direction_ == Direction::kToUtf8 ? kCp949Replacement : "?");
    return false;
  }

  void Append(const char* text) {
    size_t length = std::strlen(text);
    Reserve(length);
    std::memcpy(out_->data() + used_, text, length);
    used_ += length;
  }

  void Finish() { out_->resize(used_); }

 private:
  // The output is sized up to what the next piece may need and no further:
  // the capacity reserved at the start stays untouched, and so out of the
  // process's resident memory, until text is written there.
  void Reserve(size_t more) {
    if (out_->size() - used_ < more) {
      if (out_->capacity() < used_ + more) {
        out_->reserve(std::max(out_->capacity() * 2, used_ + more));
      }
      out_->resize(used_ + more);
    }
  }

  iconv_t cd_;
  Direction direction_;
  std::string* out_;
  size_t used_ = 0;
};

// Where a piece of text may end: before a byte that always starts a
// character (below 0x41 in CP949, where no trail byte lies; below 0x80 in
// UTF-8), at or after `from`; the end of the text when there is none.
const char* PieceEnd(Direction direction, const char* from, const char* end) {
  unsigned char limit = direction == Direction::kToUtf8 ? 0x41 : 0x80;
  for (const char* p = from; p < end; ++p) {
    if (static_cast<unsigned char>(*p) < limit) {
      return p;
    }
  }
  return end;
}

constexpr size_t kPieceSize = 64 * 1024;

enum class Replacing { kAllowed, kRefused };

// Runs the text through iconv in pieces of about 64 KiB. A piece in which
// iconv refuses something is converted again one character at a time:
// iconv may report a refused character only after reading past it (glibc
// does so for some CP949 pairs), so its position cannot be trusted to name
// the character, and redoing the piece keeps every replacement in place.
// With replacing refused, the first character that would be replaced ends
// the conversion with false and an empty output: a text is refused exactly
// when the replacing conversion would have changed a character.
bool Convert(std::string_view in, Direction direction, std::string* out,
             Replacing replacing = Replacing::kAllowed) {
  IconvHandle cd(direction == Direction::kToUtf8 ? "UTF-8" : "CP949",
                 direction == Direction::kToUtf8 ? "CP949" : "UTF-8");
  out->clear();
  if (!cd.is_open()) {
    return false;
  }
  // Hangul grows from 2 to 3 bytes towards UTF-8 and shrinks the other way.
  out->reserve(direction == Direction::kToUtf8 ? in.size() * 3 / 2 + 16
                                               : in.size() + 16);
  Converter converter(cd.get(), direction, out);
  const char* position = in.data();
  const char* end = in.data() + in.size();
  while (position < end) {
    const char* pieceEnd =
        static_cast<size_t>(end - position) <= kPieceSize
            ? end
            : PieceEnd(direction, position + kPieceSize, end);
    const char* stop = nullptr;
    int error = 0;
    if (!converter.Bulk(position, static_cast<size_t>(pieceEnd - position),
                        &stop, &error)) {
      if (error != EILSEQ && error != EINVAL) {
        out->clear();
        return false;
      }
      while (position < pieceEnd) {
        size_t length = CharacterLength(
            direction, reinterpret_cast<const unsigned char*>(position),
            static_cast<size_t>(pieceEnd - position));
        if (!converter.Single(position, length) &&
            replacing == Replacing::kRefused) {
          out->clear();
          return false;
        }
        position += length;
      }
    }
    position = pieceEnd;
  }
  converter.Finish();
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

bool Utf8ToAnsiExact(std::string_view utf8, std::string* out) {
  if (IsAscii(utf8)) {
    out->assign(utf8);
    return true;
  }
  return Convert(utf8, Direction::kToAnsi, out, Replacing::kRefused);
}

}  // namespace wendrel::platform
