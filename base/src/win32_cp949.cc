// The conversions go through UTF-16 with the system's calls, so that the
// replacements are the system's own. CP949 is code page 949 by number, not
// the process's ANSI code page: the bytes are the same on a system set up
// for another language.
#include <windows.h>

#include <climits>
#include <optional>

#include "base/ascii.h"
#include "base/cp949.h"
#include "base/wide_text.h"
#include "utf8_sequence.h"

namespace wendrel::base {
namespace {

constexpr UINT kCp949 = 949;
constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";  // U+FFFD

// `wide` in code page `to` with `flags`. False, *out empty, when the system
// refuses it or, with `refuseDefault`, when it had to take the code page's
// default character.
bool Narrow(const std::wstring& wide, UINT to, DWORD flags, bool refuseDefault,
            std::string* out) {
  out->clear();
  const int wideLength = static_cast<int>(wide.size());
  BOOL usedDefault = FALSE;
  BOOL* checkDefault = refuseDefault ? &usedDefault : nullptr;
  const int length = WideCharToMultiByte(to, flags, wide.data(), wideLength,
                                         nullptr, 0, nullptr, checkDefault);
  if (length <= 0 || usedDefault) {
    return false;
  }
  out->resize(static_cast<std::size_t>(length));
  if (WideCharToMultiByte(to, flags, wide.data(), wideLength, out->data(),
                          length, nullptr, checkDefault) != length ||
      usedDefault) {
    out->clear();
    return false;
  }
  return true;
}

// From one code page to another through UTF-16; `strict` refuses a source
// sequence that is no character instead of taking the default character.
bool Convert(std::string_view in, UINT from, bool strict, UINT to, DWORD flags,
             bool refuseDefault, std::string* out) {
  const std::optional<std::wstring> wide = WideFromCodePage(in, from, strict);
  if (!wide) {
    out->clear();
    return false;
  }
  return Narrow(*wide, to, flags, refuseDefault, out);
}

// CP949 one character at a time, so that a byte that does not convert is
// marked where it is.
std::string MarkEachByte(std::string_view text) {
  std::string out;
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
    const int n = i + 1 < text.size()
                      ? MultiByteToWideChar(kCp949, MB_ERR_INVALID_CHARS,
                                            text.data() + i, 2, wide, 2)
                      : 0;
    if (n != 1) {
      out += kReplacementCharacter;  // one undecodable byte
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

// Where a refused UTF-8 text goes wrong: the first byte of its first
// sequence that is not UTF-8 or, with `missingRefused`, whose character
// CP949 holds only as a best fit or not at all.
std::size_t FirstRefused(std::string_view utf8, bool missingRefused) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  std::size_t i = 0;
  while (i < utf8.size()) {
    bool valid;
    const std::size_t length = Utf8Sequence(s + i, utf8.size() - i, &valid);
    if (!valid) {
      return i;
    }
    if (missingRefused && s[i] >= 0x80) {
      wchar_t wide[2];
      const int n =
          MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data() + i,
                              static_cast<int>(length), wide, 2);
      char bytes[4];
      BOOL lossy = FALSE;
      const int m =
          n > 0 ? WideCharToMultiByte(kCp949, WC_NO_BEST_FIT_CHARS, wide, n,
                                      bytes, sizeof bytes, nullptr, &lossy)
                : 0;
      if (m <= 0 || lossy) {
        return i;
      }
    }
    i += length;
  }
  return 0;  // found by the system's calls alone, e.g. a text too long
}

}  // namespace

bool Cp949ToUtf8(std::string_view cp949, FromCp949 bad, std::string* out) {
  // Empty text is no failure, though the system calls refuse a length of 0.
  if (IsAscii(cp949)) {
    out->assign(cp949);
    return true;
  }
  switch (bad) {
    case FromCp949::kSystemDefault:
      return Convert(cp949, kCp949, false, CP_UTF8, 0, false, out);
    case FromCp949::kRefuse:
      return Convert(cp949, kCp949, true, CP_UTF8, 0, false, out);
    case FromCp949::kEachByteMarked:
      *out = MarkEachByte(cp949);
      return true;
  }
  out->clear();
  return false;
}

bool Utf8ToCp949(std::string_view utf8, ToCp949 bad, std::string* out,
                 std::size_t* badOffset) {
  if (badOffset != nullptr) {
    *badOffset = 0;
  }
  if (IsAscii(utf8)) {
    out->assign(utf8);
    return true;
  }
  bool converted = false;
  switch (bad) {
    case ToCp949::kSystemDefault:
      return Convert(utf8, CP_UTF8, false, kCp949, 0, false, out);
    case ToCp949::kRefuse:
      // Invalid UTF-8 fails the first call; a character without a form of
      // its own in 949 (a best fit or the default character) the second.
      converted =
          Convert(utf8, CP_UTF8, true, kCp949, WC_NO_BEST_FIT_CHARS, true, out);
      break;
    case ToCp949::kLookAlike:
      converted = Convert(utf8, CP_UTF8, true, kCp949, 0, false, out);
      break;
  }
  if (!converted && badOffset != nullptr) {
    *badOffset = FirstRefused(utf8, bad == ToCp949::kRefuse);
  }
  return converted;
}

}  // namespace wendrel::base
