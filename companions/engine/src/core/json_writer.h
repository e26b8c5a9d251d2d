// Writes the Engine's JSON answers. Texts are copied byte for byte: the
// answers of most entries are in the ANSI code page, so bytes above 0x7F are
// never reinterpreted; only the quote, the backslash and control characters
// are escaped.
#ifndef QOR_ENGINE_JSON_WRITER_H_
#define QOR_ENGINE_JSON_WRITER_H_

#include <string>
#include <string_view>

#include "base/json_quote.h"

namespace qor {

using wendrel::base::AppendJsonString;

// Builds one JSON object member by member, in insertion order.
class JsonObject {
 public:
  JsonObject& Add(std::string_view member, std::string_view value);
  // Adds a member whose value is already JSON (an array or an object).
  JsonObject& AddRaw(std::string_view member, std::string_view json);
  // Closes the object and hands its text over; the builder is spent.
  std::string Finish();

 private:
  void Key(std::string_view member);
  std::string text_ = "{";
};

}  // namespace qor

#endif  // QOR_ENGINE_JSON_WRITER_H_
