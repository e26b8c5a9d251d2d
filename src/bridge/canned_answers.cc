#include "bridge/canned_answers.h"

namespace wendrel {

std::string CannedAnswer(std::string_view code, std::string_view message) {
  std::string answer;
  answer.reserve(40 + code.size() + message.size());
  answer.append("{\"ERROR_CODE\" : \"")
      .append(code)
      .append("\",\"ERROR_MESSAGE\" : \"")
      .append(message)
      .append("\"}");
  return answer;
}

std::string EmptyMemberAnswer(std::string_view wrapper,
                              std::string_view member) {
  std::string message;
  message.append("[").append(wrapper).append("] ").append(member).append(
      " is empty.");
  return CannedAnswer(kEmptyMemberCode, message);
}

std::string RefusedMemberAnswer(std::string_view wrapper,
                                std::string_view member, std::string_view why) {
  std::string message;
  message.append("[").append(wrapper).append("] ").append(member).append(
      " ").append(why).append(".");
  return CannedAnswer(kEmptyMemberCode, message);
}

}  // namespace wendrel
