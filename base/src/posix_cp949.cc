// The conversions run straight between CP949 and UTF-8 through iconv rather
// than through UTF-16: every character of one has a single UTF-16 form, so
// the results, replacements included, are those of the two-step route.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/ascii.h"
#include "base/cp949.h"
#include "base/iconv_handle.h"
#include "utf8_sequence.h"

namespace wendrel::base {
namespace {

constexpr char kCp949Default[] = "\xE3\x83\xBB";          // U+30FB, as UTF-8
constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";  // U+FFFD

enum class Direction { kToUtf8, kToCp949 };

// What takes the place of a character that does not convert.
enum class Failed {
  kDefault,         // the target code page's default character
  kEachByteMarked,  // U+FFFD for its first byte, the next byte read afresh
  kRefused,         // nothing: the conversion ends
};

// The length of the character that starts at s, as the source code page
// counts it: a CP949 lead byte takes its trail byte with it when there is
// one; UTF-8 takes a valid sequence or its longest invalid prefix.
std::size_t CharacterLength(Direction direction, const unsigned char* s,
                            std::size_t n) {
  if (direction == Direction::kToUtf8) {
    return (s[0] >= 0x81 && s[0] <= 0xFE && n >= 2 && s[1] >= 0x41) ? 2 : 1;
  }
  bool valid;
  return Utf8Sequence(s, n, &valid);
}

class Converter {
 public:
  Converter(IconvHandle& cd, Direction direction, std::string* out)
      : cd_(cd), direction_(direction), out_(out) {}

  // Converts [src, src + n) in one call, appending to the output. On
  // failure the output is as it was and *error holds iconv's errno.
  bool Bulk(const char* src, std::size_t n, int* error) {
    std::size_t mark = used_;
    const char* in = src;
    std::size_t inLeft = n;
    cd_.Reset();
    // Valid text grows by half at most towards UTF-8 (2-byte Hangul becomes
    // 3 bytes) and never towards CP949. Asking for the worst case of every
    // piece up front would keep doubling the output near its end.
    std::size_t room = direction_ == Direction::kToUtf8
                           ? inLeft + inLeft / 2 + 16
                           : inLeft + 16;
    for (;;) {
      Reserve(room);
      char* dst = out_->data() + used_;
      std::size_t dstLeft = out_->size() - used_;
      std::size_t rc = cd_.Step(&in, &inLeft, &dst, &dstLeft);
      *error = errno;
      used_ = out_->size() - dstLeft;
      if (rc != static_cast<std::size_t>(-1)) {
        return true;
      }
      if (*error != E2BIG) {
        used_ = mark;
        return false;
      }
      // More than valid text needs: room for the worst of what is left.
      room = inLeft * 3 + 16;
    }
  }

  void Append(const char* text) {
    std::size_t length = std::strlen(text);
    Reserve(length);
    std::memcpy(out_->data() + used_, text, length);
    used_ += length;
  }

  void Finish() { out_->resize(used_); }

 private:
  // The output is sized up to what the next piece may need and no further:
  // the capacity reserved at the start stays untouched, and so out of the
  // process's resident memory, until text is written there.
  void Reserve(std::size_t more) {
    if (out_->size() - used_ < more) {
      if (out_->capacity() < used_ + more) {
        out_->reserve(std::max(out_->capacity() * 2, used_ + more));
      }
      out_->resize(used_ + more);
    }
  }

  IconvHandle& cd_;
  Direction direction_;
  std::string* out_;
  std::size_t used_ = 0;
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

constexpr std::size_t kPieceSize = 64 * 1024;

// Runs the text through iconv in pieces of about 64 KiB. A piece in which
// iconv refuses something is converted again one character at a time:
// iconv may report a refused character only after reading past it (glibc
// does so for some CP949 pairs), so its position cannot be trusted to name
// the character, and redoing the piece keeps every replacement in place.
// When refused, the first character that would be replaced ends the
// conversion with false, an empty output and *badOffset at its first byte:
// a text is refused exactly when the replacing conversion would have
// changed a character.
bool Convert(std::string_view in, const char* to, const char* from,
             Direction direction, Failed failed, std::string* out,
             std::size_t* badOffset) {
  IconvHandle cd(to, from);
  out->clear();
  *badOffset = 0;
  if (!cd.is_open()) {
    return false;
  }
  // Hangul grows from 2 to 3 bytes towards UTF-8 and shrinks the other way.
  out->reserve(direction == Direction::kToUtf8 ? in.size() * 3 / 2 + 16
                                               : in.size() + 16);
  Converter converter(cd, direction, out);
  const char* position = in.data();
  const char* end = in.data() + in.size();
  while (position < end) {
    const char* pieceEnd =
        static_cast<std::size_t>(end - position) <= kPieceSize
            ? end
            : PieceEnd(direction, position + kPieceSize, end);
    int error = 0;
    if (!converter.Bulk(position, static_cast<std::size_t>(pieceEnd - position),
                        &error)) {
      if (error != EILSEQ && error != EINVAL) {
        out->clear();
        return false;
      }
      while (position < pieceEnd) {
        std::size_t length = CharacterLength(
            direction, reinterpret_cast<const unsigned char*>(position),
            static_cast<std::size_t>(pieceEnd - position));
        if (!converter.Bulk(position, length, &error)) {
          switch (failed) {
            case Failed::kDefault:
              converter.Append(direction == Direction::kToUtf8 ? kCp949Default
                                                               : "?");
              break;
            case Failed::kEachByteMarked:
              converter.Append(kReplacementCharacter);
              length = 1;
              break;
            case Failed::kRefused:
              out->clear();
              *badOffset = static_cast<std::size_t>(position - in.data());
              return false;
          }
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

bool Cp949ToUtf8(std::string_view cp949, FromCp949 bad, std::string* out) {
  if (IsAscii(cp949)) {
    out->assign(cp949);
    return true;
  }
  Failed failed = Failed::kDefault;
  if (bad == FromCp949::kRefuse) {
    failed = Failed::kRefused;
  } else if (bad == FromCp949::kEachByteMarked) {
    failed = Failed::kEachByteMarked;
  }
  std::size_t ignored;
  return Convert(cp949, "UTF-8", "CP949", Direction::kToUtf8, failed, out,
                 &ignored);
}

bool Utf8ToCp949(std::string_view utf8, ToCp949 bad, std::string* out,
                 std::size_t* badOffset) {
  std::size_t ignored;
  std::size_t& offset = badOffset != nullptr ? *badOffset : ignored;
  offset = 0;
  if (IsAscii(utf8)) {
    out->assign(utf8);
    return true;
  }
  switch (bad) {
    case ToCp949::kSystemDefault:
      return Convert(utf8, "CP949", "UTF-8", Direction::kToCp949,
                     Failed::kDefault, out, &offset);
    case ToCp949::kRefuse:
      return Convert(utf8, "CP949", "UTF-8", Direction::kToCp949,
                     Failed::kRefused, out, &offset);
    case ToCp949::kLookAlike:
      // iconv's transliteration takes the look-alikes of the C library's
      // locale, "?" where it has none; bytes that are not UTF-8 still stop
      // it, and so refuse the text.
      return Convert(utf8, "CP949//TRANSLIT", "UTF-8", Direction::kToCp949,
                     Failed::kRefused, out, &offset);
  }
  out->clear();
  return false;
}

}  // namespace wendrel::base
