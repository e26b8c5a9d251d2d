#include "text/text_codec.h"

#include <algorithm>
#include <cstdint>

namespace pyx {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::optional<std::string> Base64Decode(std::string_view text) {
  // Whole groups of four only: pyx tells Base64 from raw bytes with this,
  // and a file holding "abcdef" holds six bytes, not four.
  const auto symbols = std::count_if(text.begin(), text.end(),
                                     [](char c) { return !IsBlank(c); });
  if (symbols % 4 != 0) {
    return std::nullopt;
  }
  return wendrel::base::Base64Decode(text);
}

std::optional<std::string> HexDecode(std::string_view text) {
  if (text.size() >= 2 && text[0] == '0' &&
      (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
  }
  std::string out;
  // Holds the first digit of a pair, or -1 between pairs. "0x0A ff" gives the bytes 0A and FF, "0A
  // f" gives nothing, and empty text gives an empty result, not a failure.
  int high = -1;
  for (char c : text) {
    if (IsBlank(c)) {
      if (high >= 0) {
        return std::nullopt;  // a blank inside a pair
      }
      continue;
    }
    const int v = wendrel::base::HexDigitValue(c);
    if (v < 0) {
      return std::nullopt;
    }
    if (high < 0) {
      high = v;
    } else {
      out += static_cast<char>(high << 4 | v);
      high = -1;
    }
  }
  if (high >= 0) {
    return std::nullopt;
  }
  return out;
}

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<uint8_t>(text[i]);
    std::size_t len = 0;
    uint32_t cp = 0;
    if (b < 0x80) {
      len = 1;
      cp = b;
    } else if (b >= 0xc2 && b <= 0xdf) {
      len = 2;
      cp = b & 0x1f;
    } else if (b >= 0xe0 && b <= 0xef) {
      len = 3;
      cp = b & 0x0f;
    } else if (b >= 0xf0 && b <= 0xf4) {
      len = 4;
      cp = b & 0x07;
    }
    // The length is checked before the loop reads ahead, so a sequence cut off at the end is not
    // read past.
    bool ok = len > 0 && i + len <= text.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto c = static_cast<uint8_t>(text[i + k]);
      ok = (c & 0xc0) == 0x80;
      cp = cp << 6 | (c & 0x3f);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (ok && ((len == 3 && (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff))) ||
               (len == 4 && (cp < 0x10000 || cp > 0x10ffff)))) {
      ok = false;
    }
    if (ok) {
      out.append(text.substr(i, len));
      i += len;
    } else {
      out += "\xef\xbf\xbd";
      // Moves on by one byte, so a good character after a broken one survives: E2 82 41 gives two
      // replacements and then "A".
      ++i;
    }
  }
  return out;
}

std::string PemArmour(std::string_view base64, std::string_view label) {
  std::string out = "-----BEGIN " + std::string(label) + "-----\n";
  // The last line may be shorter: 130 characters give lines of 64, 64 and 2. An empty body leaves
  // the BEGIN and END lines alone.
  for (std::size_t i = 0; i < base64.size(); i += 64) {
    out.append(base64.substr(i, 64));
    out += '\n';
  }
  out += "-----END " + std::string(label) + "-----\n";
  return out;
}

}  // namespace pyx
