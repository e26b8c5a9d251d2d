// Reading the Engine's JSON answers.
#ifndef WENDREL_ENGINE_ANSWER_H_
#define WENDREL_ENGINE_ANSWER_H_

#include <json/value.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace wendrel {

// An answer parsed once, for callers that read many members of it.
class ParsedAnswer {
 public:
  explicit ParsedAnswer(const char* answer);
  // As GetAnswerValue below.
  std::string Get(std::string_view member) const;

 private:
  Json::Value root_;
};

// The text of one member of an answer; empty when the answer is null, not
// JSON, not an object, or lacks the member. true and false read as "true"
// and "false"; null, numbers, arrays and objects read as empty.
std::string GetAnswerValue(const char* answer, std::string_view member);

// The library code for the answer's "ERROR_CODE": MapEngineError of the
// number, or 9000 when there is none, it holds no digits or it does not fit
// in 32 bits.
int32_t GetEngineErrorCode(const char* answer);
int32_t MapEngineError(int32_t engineNumber);

}  // namespace wendrel

#endif  // WENDREL_ENGINE_ANSWER_H_
