// ASCII texts and ASCII letters. Letter case is compared for A-Z only, never
// by the C library's locale: names in files, headers and options (certType,
// "Basic", "ldap://", ".exe") are ASCII, and a byte of a Korean text must
// never equal another one.
#ifndef WENDREL_BASE_ASCII_H_
#define WENDREL_BASE_ASCII_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace wendrel::base {

// Whether a text is plain ASCII: such a text is the same bytes in CP949,
// EUC-KR and UTF-8, so every conversion between them can hand it on as it
// is. Eight bytes at a time, since texts can be megabytes.
inline bool IsAscii(std::string_view text) {
  const char* p = text.data();
  std::size_t n = text.size();
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if ((word & 0x8080808080808080ULL) != 0) {
      return false;
    }
  }
  for (; n > 0; ++p, --n) {
    if ((static_cast<unsigned char>(*p) & 0x80) != 0) {
      return false;
    }
  }
  return true;
}

constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `text` with A-Z made a-z; every other byte as it is.
inline std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    c = AsciiLower(c);
  }
  return out;
}

constexpr bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) {
      return false;
    }
  }
  return true;
}

constexpr bool StartsWithIgnoringCase(std::string_view text,
                                      std::string_view prefix) {
  return text.size() >= prefix.size() &&
         EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

constexpr bool EndsWithIgnoringCase(std::string_view text,
                                    std::string_view suffix) {
  return text.size() >= suffix.size() &&
         EqualsIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace wendrel::base

#endif  // WENDREL_BASE_ASCII_H_
