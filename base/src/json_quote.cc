/*
 * Quotes a text as a JSON string in one pass that copies unescaped stretches whole and puts
 * escapes between them.
 */
#include "base/json_quote.h"

namespace wendrel::base {

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  // Runs that need no escape (all of a Base64 text) go in one append.
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b != '"' && b != '\\') {
      continue;
    }
    // Copies what has gathered since the last escape; for two escapes in a row, i equals run and
    // nothing is added.
    out.append(text.data() + run, i - run);
    run = i + 1;
    const char c = text[i];
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (b < 0x20) {
          out += "\\u00";
          out.push_back(kHex[b >> 4]);
          out.push_back(kHex[b & 0xF]);
        }
    }
  }
  // The loop copies a stretch only on meeting an escape, so the last one, or a whole text without
  // escapes, is still due here.
  out.append(text.data() + run, text.size() - run);
  out.push_back('"');
}

std::string JsonString(std::string_view text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

}  // namespace wendrel::base
