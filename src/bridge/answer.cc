#include "bridge/answer.h"

#include <json/reader.h>
#include <json/value.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

#include "base/validation_codes.h"
#include "common/error_codes.h"
#include "common/result.h"

namespace wendrel {
namespace {

// Comments allowed and any root type, as the Engine's answers have always
// been read; the nesting limit keeps a hostile answer from exhausting the
// stack.
const Json::CharReaderBuilder& ReaderSettings() {
  // Built on first use and destroyed when the library unloads.
  static const Json::CharReaderBuilder builder = [] {
    Json::CharReaderBuilder b;
    b["collectComments"] = false;
    b["allowComments"] = true;
    b["strictRoot"] = false;
    b["stackLimit"] = 256;
    return b;
  }();
  return builder;
}

Json::Value ParseWithLibrary(const char* answer) {
  Json::Value root;
  std::unique_ptr<Json::CharReader> reader(ReaderSettings().newCharReader());
  try {
    if (!reader->parse(answer, answer + std::strlen(answer), &root, nullptr)) {
      return Json::Value();
    }
  } catch (const std::exception&) {
    // Nesting past the limit is reported by throwing: an unreadable answer.
    return Json::Value();
  }
  return root;
}

std::string MemberText(const Json::Value& root, std::string_view member) {
  if (!root.isObject()) {
    return {};
  }
  const Json::Value* value =
      root.find(member.data(), member.data() + member.size());
  if (value == nullptr) {
    return {};
  }
  switch (value->type()) {
    case Json::stringValue: {
      const char* begin = nullptr;
      const char* end = nullptr;
      value->getString(&begin, &end);
      return std::string(begin, end);
    }
    case Json::booleanValue:
      return value->asBool() ? "true" : "false";
    default:
      // Numbers, arrays and objects have no text form: an Engine that
      // answers 0 where a text is due has not said yes.
      return {};
  }
}

}  // namespace

ParsedAnswer::ParsedAnswer(const char* answer) {
  if (answer == nullptr) {
    return;
  }
  flat_ = ScanFlatAnswer(answer, &members_);
  if (!flat_) {
    root_ = ParseWithLibrary(answer);
  }
}

std::optional<std::string_view> ParsedAnswer::View(
    std::string_view member) const {
  if (!flat_) {
    return std::nullopt;
  }
  // A repeated name: the later member wins, as in the JSON library.
  for (auto it = members_.rbegin(); it != members_.rend(); ++it) {
    if (it->name == member) {
      return it->value;
    }
  }
  return std::string_view();
}

std::string ParsedAnswer::Get(std::string_view member) const {
  if (std::optional<std::string_view> view = View(member)) {
    return std::string(*view);
  }
  return MemberText(root_, member);
}

std::string GetAnswerValue(const char* answer, std::string_view member) {
  return ParsedAnswer(answer).Get(member);
}

char* CopyAnswerValue(const char* answer, std::string_view member) {
  ParsedAnswer parsed(answer);
  if (std::optional<std::string_view> view = parsed.View(member)) {
    return CopyResult(*view);
  }
  return CopyResult(parsed.Get(member));
}

std::string GetAnswerValueParsed(const char* answer, std::string_view member) {
  return answer != nullptr ? MemberText(ParseWithLibrary(answer), member)
                           : std::string();
}

int32_t GetEngineErrorCode(const char* answer) {
  std::string text = GetAnswerValue(answer, "ERROR_CODE");
  if (text.empty()) {
    return kUnmappedEngineError;
  }
  // As strtol reads it: blanks, a sign, digits; what follows is ignored.
  errno = 0;
  char* end = nullptr;
  long number = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || errno == ERANGE || number < INT32_MIN ||
      number > INT32_MAX) {
    return kUnmappedEngineError;
  }
  return MapEngineError(static_cast<int32_t>(number));
}

// The validation table is shared with pyx, which has the Engine validate a
// certificate without its key; the library's tests check its codes.
static_assert(base::kValidationFailedCode == kValidateFailed);

int32_t MapEngineError(int32_t engineNumber) {
  if (const int32_t code =
          base::LibraryValidationCode(static_cast<uint32_t>(engineNumber));
      code != 0) {
    return code;
  }
  switch (engineNumber) {
    case 0x15FF1100:
      return kTSAConnectFailed;
    case 0x15FF1200:
      return kTSARequestFailed;
    case 0x15FF1300:
      return kTSAResponseFailed;
    case 0x15FF1400:
      return kTSAInternalFailed;
    case 0x15FA1000:
      return kFileAccessFailed;
    case 0x15FA2000:
      return kFileWriteFailed;
    default:
      return kUnmappedEngineError;
  }
}

}  // namespace wendrel
