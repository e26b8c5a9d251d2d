// Reading the Engine's JSON answers.
#ifndef WENDREL_BRIDGE_ANSWER_H_
#define WENDREL_BRIDGE_ANSWER_H_

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/flat_answer.h"

namespace wendrel {

// An answer parsed once, for callers that read many members of it. It
// refers to the answer text, which must outlive it.
class ParsedAnswer {
 public:
  explicit ParsedAnswer(const char* answer);
  // As GetAnswerValue below.
  std::string Get(std::string_view member) const;
  // The member's text as a view into the answer, without a copy, when the
  // answer is a flat object of plain texts; nullopt otherwise (then Get
  // decides). An absent member of a flat answer is the empty view.
  std::optional<std::string_view> View(std::string_view member) const;

 private:
  // A flat object of plain texts is read without the JSON library, whose
  // string decoding costs most of a call for a megabyte answer.
  bool flat_ = false;
  std::vector<FlatMember> members_;
  Json::Value root_;
};

// GetAnswerValue through the JSON library alone, for comparing the two.
std::string GetAnswerValueParsed(const char* answer, std::string_view member);

// The text of one member of an answer; empty when the answer is null, not
// JSON, not an object, or lacks the member. true and false read as "true"
// and "false"; null, numbers, arrays and objects read as empty.
std::string GetAnswerValue(const char* answer, std::string_view member);

// GetAnswerValue as a new result buffer (null when the text is empty). The
// member of a flat answer is copied once, straight from the answer: signed
// data can be a gigabyte of Base64.
char* CopyAnswerValue(const char* answer, std::string_view member);

// The library code for the answer's "ERROR_CODE": MapEngineError of the
// number, or 9000 when there is none, it holds no digits or it does not fit
// in 32 bits.
int32_t GetEngineErrorCode(const char* answer);
int32_t MapEngineError(int32_t engineNumber);

}  // namespace wendrel

#endif  // WENDREL_BRIDGE_ANSWER_H_
