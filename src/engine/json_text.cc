/*
 * Quotes a text in one pass over its bytes, without decoding characters.
 */
#include "engine/json_text.h"

#include <cstdio>

namespace wendrel {

std::string QuoteJsonBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        // The cast matters where char is signed: a byte such as 0xC0 would be negative, pass for a
        // control character and be escaped.
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x",
                        static_cast<unsigned>(c));
          out += escape;
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace wendrel
