#include "core/json_writer.h"

#include <utility>

namespace qor {

void JsonObject::Key(std::string_view member) {
  // The text starts as "{", so a length above 1 means a member is already there.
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
