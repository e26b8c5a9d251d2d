// CP949 conversions through the Windows code page tables, one character at
// a time, so a character that does not convert is found where it is (and
// never replaced by a best fit).
#include <windows.h>

#include "text/euckr.h"

namespace pyx {
namespace {

constexpr UINT kCp949 = 949;
constexpr char kReplacement[] = "\xef\xbf\xbd";

// Reads the length from the lead byte's high bits alone. Continuation bytes and F8 upwards give 0;
// a lead such as C0 still gives 2 and is left for MB_ERR_INVALID_CHARS to refuse.
std::size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) {
    return 1;
  }
  if ((lead & 0xE0) == 0xC0) {
    return 2;
  }
  if ((lead & 0xF0) == 0xE0) {
    return 3;
  }
  if ((lead & 0xF8) == 0xF0) {
    return 4;
  }
  return 0;
}

}  // namespace

std::string EucKrToUtf8(std::string_view text) {
  if (IsAscii(text)) {
    return std::string(text);
  }
  std::string out;
  // Two bytes of CP949 usually become three of UTF-8. This is a first guess at the size; the
  // string still grows if needed.
  out.reserve(text.size() * 3 / 2);
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    wchar_t wide[2];
    // A byte outside ASCII must form a pair with the next one, so a lone last byte counts as
    // undecodable. Exactly one wide character is accepted: a result of 2 would mean the bytes were
    // read as two separate characters.
    const int n = i + 1 < text.size()
                      ? MultiByteToWideChar(kCp949, MB_ERR_INVALID_CHARS,
                                            text.data() + i, 2, wide, 2)
                      : 0;
    if (n != 1) {
      out += kReplacement;  // one undecodable byte
      ++i;
      continue;
    }
    char utf8[4];
    const int m = WideCharToMultiByte(CP_UTF8, 0, wide, 1, utf8, sizeof utf8,
                                      nullptr, nullptr);
    out.append(utf8, static_cast<std::size_t>(m > 0 ? m : 0));
    i += 2;
  }
  return out;
}

std::optional<std::string> Utf8ToEucKr(std::string_view text,
                                       std::size_t& badOffset) {
  badOffset = 0;
  if (IsAscii(text)) {
    return std::string(text);
  }
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t length = Utf8Length(static_cast<unsigned char>(text[i]));
    // Two units, because a four-byte UTF-8 character becomes a surrogate pair.
    wchar_t wide[2];
    const int n = length == 0 || i + length > text.size()
                      ? 0
                      : MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS,
                                            text.data() + i,
                                            static_cast<int>(length), wide, 2);
    char bytes[4];
    // Set by Windows when it put in its default character. Without this check a character CP949
    // lacks would come out as that substitute with m > 0.
    BOOL lossy = FALSE;
    const int m =
        n > 0 ? WideCharToMultiByte(kCp949, WC_NO_BEST_FIT_CHARS, wide, n,
                                    bytes, sizeof bytes, nullptr, &lossy)
              : 0;
    if (m <= 0 || lossy) {
      // Points at the first byte of the failing character: for "caf\xC3\xA9" it is 3.
      badOffset = i;
      return std::nullopt;
    }
    out.append(bytes, static_cast<std::size_t>(m));
    i += length;
  }
  return out;
}

}  // namespace pyx
