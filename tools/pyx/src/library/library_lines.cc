#include "library/library_lines.h"

#include <json/json.h>

#include <charconv>
#include <memory>

#include "text/euckr.h"

namespace pyx {

std::optional<EngineReason> ReasonFromAnswer(std::string_view answer) {
  const std::size_t brace = answer.find('{');
  if (brace == std::string_view::npos) {
    return std::nullopt;
  }
  // The parser must start at the brace, since a label before it is not JSON.
  answer.remove_prefix(brace);
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  if (!reader->parse(answer.data(), answer.data() + answer.size(), &root,
                     &errors) ||
      !root.isObject() || !root.isMember("ERROR_CODE")) {
    return std::nullopt;
  }
  EngineReason reason;
  const Json::Value& code = root["ERROR_CODE"];
  // A number and a string both end up as text: 1500 and "1500" give the same code.
  if (code.isString() || code.isNumeric()) {
    reason.code = code.asString();
  }
  const Json::Value& message = root["ERROR_MESSAGE"];
  if (message.isString()) {
    reason.message = TerminalText(message.asString());
  }
  if (reason.code.empty() && reason.message.empty()) {
    return std::nullopt;
  }
  return reason;
}

std::optional<uint32_t> ReasonNumber(const EngineReason& reason) {
  const std::string& text = reason.code;
  uint32_t n = 0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n == 0) {
    return std::nullopt;
  }
  return n;
}

std::string ReasonText(const EngineReason& reason) {
  if (reason.code.empty()) {
    return reason.message;
  }
  return reason.message.empty()
             ? "Engine error " + reason.code
             : reason.message + " (Engine error " + reason.code + ")";
}

std::optional<EngineReason> ReasonFromLines(std::string_view lines) {
  std::optional<EngineReason> last;
  while (!lines.empty()) {
    const std::size_t nl = lines.find('\n');
    const std::string_view line = lines.substr(0, nl);
    if (std::optional<EngineReason> r = ReasonFromAnswer(line)) {
      // Later matches replace earlier ones, and lines without a reason leave the last match
      // standing.
      last = std::move(r);
    }
    if (nl == std::string_view::npos) {
      break;
    }
    lines.remove_prefix(nl + 1);
  }
  return last;
}

}  // namespace pyx
