/*
 * Builds a JSON object as text in one growing string: each Add or AddRaw writes its separator, key
 * and value at once, and Finish closes the object and moves the text out, so it must be the last
 * call.
 */
#include "json_writer.h"

#include <utility>

namespace qor {

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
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
        if (u < 0x20) {
          out += "\\u00";
          out.push_back(kHex[u >> 4]);
          out.push_back(kHex[u & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

void JsonObject::Key(std::string_view member) {
  if (text_.size() > 1) {
    text_.push_back(',');
  }
  AppendJsonString(text_, member);
  text_.push_back(':');
}

JsonObject& JsonObject::Add(std::string_view member, std::string_view value) {
  Key(member);
  AppendJsonString(text_, value);
  return *this;
}

// The value goes in unescaped, so the caller must pass complete, valid JSON.
JsonObject& JsonObject::AddRaw(std::string_view member, std::string_view json) {
  Key(member);
  text_ += json;
  return *this;
}

std::string JsonObject::Finish() {
  text_.push_back('}');
  return std::move(text_);
}

}  // namespace qor
