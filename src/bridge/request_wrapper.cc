#include "bridge/request_wrapper.h"

#include <array>
#include <optional>
#include <string>

#include "base/json_quote.h"
#include "base/wipe.h"
#include "bridge/armour.h"
#include "bridge/canned_answers.h"
#include "bridge/qor_module.h"
#include "common/encoding.h"
#include "wendrelPyx.h"

namespace wendrel {
namespace {

constexpr size_t kMaxMembers = 7;

// A member's text: the request's own bytes when nothing changes them, a
// converted copy otherwise. Megabyte texts are thus not copied on the way to
// the Engine unless a conversion needs it.
class MemberText {
 public:
  MemberText() = default;
  MemberText(const MemberText&) = delete;
  MemberText& operator=(const MemberText&) = delete;
  // Copies may hold a password or a private key.
  ~MemberText() { Wipe(); }

  void Read(const Json::Value& request, std::string_view name,
            std::span<const MeasuredMember> measured) {
    for (const MeasuredMember& m : measured) {
      if (m.name == name) {
        view_ = m.text;
        return;
      }
    }
    const Json::Value* value =
        request.find(name.data(), name.data() + name.size());
    if (value == nullptr || value->isNull()) {
      view_ = "";
    } else if (value->isString()) {
      const char* begin = nullptr;
      const char* end = nullptr;
      value->getString(&begin, &end);
      // JsonCpp counts the length of a referred-to text in 32 bits: a text
      // of 4 GiB and more would read as its first few bytes. Every text
      // ends with a NUL, so one that does not end there is that long.
      view_ = *end == '\0'
                  ? std::string_view(begin, static_cast<size_t>(end - begin))
                  : std::string_view(begin);
    } else {
      // The exports send only texts; anything else is read as JSON reads it
      // (a number as its digits) and an array or object throws.
      Own(value->asString());
    }
  }
  void Own(std::string text) {
    Wipe();
    owned_ = std::move(text);
    view_ = *owned_;
  }
  std::string_view view() const { return view_; }
  // NUL-terminated: a view either into the request's storage, which JsonCpp
  // terminates, or into owned_.
  const char* c_str() const { return view_.data(); }

 private:
  void Wipe() {
    if (owned_.has_value()) {
      base::WipeBytes(owned_->data(), owned_->size());
    }
  }

  std::optional<std::string> owned_;
  std::string_view view_ = "";
};

using Entry0 = const char* (*)();
using Entry1 = const char* (*)(const char*);
using Entry2 = const char* (*)(const char*, const char*);
using Entry3 = const char* (*)(const char*, const char*, const char*);
using Entry4 = const char* (*)(const char*, const char*, const char*,
                               const char*);
using Entry5 = const char* (*)(const char*, const char*, const char*,
                               const char*, const char*);
using Entry6 = const char* (*)(const char*, const char*, const char*,
                               const char*, const char*, const char*);
using Entry7 = const char* (*)(const char*, const char*, const char*,
                               const char*, const char*, const char*,
                               const char*);

const char* CallEntry(void* entry, const std::array<MemberText, kMaxMembers>& t,
                      size_t count) {
  switch (count) {
    case 1:
      return reinterpret_cast<Entry1>(entry)(t[0].c_str());
    case 2:
      return reinterpret_cast<Entry2>(entry)(t[0].c_str(), t[1].c_str());
    case 3:
      return reinterpret_cast<Entry3>(entry)(t[0].c_str(), t[1].c_str(),
                                             t[2].c_str());
    case 4:
      return reinterpret_cast<Entry4>(entry)(t[0].c_str(), t[1].c_str(),
                                             t[2].c_str(), t[3].c_str());
    case 5:
      return reinterpret_cast<Entry5>(entry)(
          t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(), t[4].c_str());
    case 6:
      return reinterpret_cast<Entry6>(entry)(t[0].c_str(), t[1].c_str(),
                                             t[2].c_str(), t[3].c_str(),
                                             t[4].c_str(), t[5].c_str());
    case 7:
      return reinterpret_cast<Entry7>(entry)(
          t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(), t[4].c_str(),
          t[5].c_str(), t[6].c_str());
    default:
      return reinterpret_cast<Entry0>(entry)();
  }
}

// {"certID":"<identifier>"}. The identifier is written as a JSON string, so
// that a quote or backslash in it cannot break the answer, and whatever its
// length: it is never cut.
std::string WrapIdentifier(std::string_view identifier) {
  return "{\"certID\":" + base::JsonString(identifier) + "}";
}

}  // namespace

ResultPtr RunWrapper(const qorModule& bridge, const WrapperDefinition& wrapper,
                     const Json::Value& request,
                     std::string_view* refusedMember,
                     std::span<const MeasuredMember> measured) {
  void* entry = bridge.EngineEntry(wrapper.ordinal);
  if (entry == nullptr) {
    return bridge.NotLoaded();
  }
  std::array<MemberText, kMaxMembers> texts;
  size_t count = 0;
  for (const RequestMember& member : wrapper.members) {
    texts[count++].Read(request, member.name, measured);
  }
  count = 0;
  for (const RequestMember& member : wrapper.members) {
    const MemberText& text = texts[count++];
    if (!member.testedAs.empty() && text.view().empty()) {
      return ResultPtr(
          CopyResult(EmptyMemberAnswer(wrapper.name, member.testedAs)));
    }
  }
  const bool convertIn = bridge.inputCodePage == kCodePageUtf8;
  auto refuse = [&](std::string_view member, std::string_view why) {
    if (refusedMember != nullptr) {
      *refusedMember = member;
    }
    return ResultPtr(
        CopyResult(RefusedMemberAnswer(wrapper.name, member, why)));
  };
  count = 0;
  for (const RequestMember& member : wrapper.members) {
    MemberText& text = texts[count++];
    if (member.bounded && text.view().size() > WENDRELPYX_MAX_TEXT_BYTES) {
      return refuse(member.name, "is too long");
    }
    if (member.stripped && !text.view().empty()) {
      std::string stripped(text.view());
      StripArmour(stripped);
      text.Own(std::move(stripped));
    }
    if (!member.defaultText.empty() && text.view().empty()) {
      text.Own(std::string(member.defaultText));
    }
    if (!convertIn || member.conversion == Conversion::kNone) {
      continue;
    }
    if (member.conversion == Conversion::kReplacing) {
      text.Own(Utf8ToAnsi(text.view()));
      continue;
    }
    // An ASCII text is its own ANSI form: a large one is not copied.
    std::string converted;
    switch (Utf8ToAnsiExact(text.view(), &converted)) {
      case ExactConversion::kUnchanged:
        break;
      case ExactConversion::kConverted:
        text.Own(std::move(converted));
        break;
      case ExactConversion::kRefused:
        return refuse(member.name, "does not convert");
    }
  }

  const char* answer = CallEntry(entry, texts, count);
  if (answer == nullptr) {
    // The last-error answer goes back as the Engine wrote it.
    return ResultPtr(CopyResult(bridge.EngineLastError()));
  }
  const bool mayConvert = (wrapper.answerRule == AnswerRule::kAnsi &&
                           bridge.outputCodePage == kCodePageUtf8) ||
                          (wrapper.answerRule == AnswerRule::kUtf8 &&
                           bridge.outputCodePage == kCodePageEucKr);
  // A lent answer is handed on as it lies: not even its length is needed.
  if (wrapper.lendsAnswer && !mayConvert && !wrapper.wrapsIdentifier) {
    return LentText(answer);
  }
  std::string converted;
  std::string_view text = answer;
  // An ASCII answer (the Base64 of signed data, say) reads the same in both
  // code pages: converting it would only copy it.
  if (mayConvert && !IsAscii(text)) {
    converted = wrapper.answerRule == AnswerRule::kAnsi ? AnsiToUtf8(text)
                                                        : Utf8ToAnsi(text);
    text = converted;
  }
  if (wrapper.wrapsIdentifier) {
    return ResultPtr(CopyResult(WrapIdentifier(text)));
  }
  if (wrapper.lendsAnswer && text.data() == answer) {
    return LentText(answer);
  }
  return ResultPtr(CopyResult(text));
}

}  // namespace wendrel
