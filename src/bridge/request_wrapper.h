// The one procedure behind the request wrappers: each wrapper is this
// procedure with its differences stated as data.
#ifndef WENDREL_BRIDGE_REQUEST_WRAPPER_H_
#define WENDREL_BRIDGE_REQUEST_WRAPPER_H_

#include <json/value.h>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "common/result.h"

namespace wendrel {

class qorModule;

// How the Engine's answer is handed back.
enum class AnswerRule {
  kNone,  // never converted
  kAnsi,  // "A": to UTF-8 when the output code page is UTF-8
  kUtf8,  // "U": to ANSI when the output code page is EUC-KR
};

// What a UTF-8 caller's text goes through on its way to the Engine.
enum class Conversion {
  kNone,       // passed on as it is
  kReplacing,  // to ANSI; what has no ANSI form becomes a replacement
  // To ANSI exactly, or the request is refused without calling the Engine:
  // for texts whose bytes matter (what is signed, paths, passwords), where
  // a replacement would sign, open or unlock something else.
  kExact,
};

struct RequestMember {
  std::string_view name;
  // The name in the wrapper's empty-member message; empty when the member
  // is not tested.
  std::string_view testedAs;
  // Applied when the input code page is UTF-8.
  Conversion conversion;
  // Passed through armour removal (the certificate and key texts of a load).
  bool stripped = false;
  // Stands in for an empty text (before the conversion).
  std::string_view defaultText = {};
  // The caller's text to sign, verify or time-stamp: refused when longer
  // than WENDRELPYX_MAX_TEXT_BYTES, whatever the code page.
  bool bounded = false;
};

struct WrapperDefinition {
  std::string_view name;  // as the empty-member messages name it
  int ordinal;
  std::initializer_list<RequestMember> members;  // in the Engine's order
  AnswerRule answerRule;
  // The Engine answers a bare identifier, wrapped into {"certID":"..."}.
  bool wrapsIdentifier = false;
  // An answer that no conversion changes is lent, not copied (LentText): it
  // stays valid only until the Engine's next call, which the callers of
  // these wrappers never make while they hold it. For the answers as large
  // as the caller's data (signed data, cipher texts).
  bool lendsAnswer = false;
};

// A member's text whose length its maker already knows, given beside the
// request and read instead of the request's member of that name: the JSON
// library measures a text it refers to on every reading, one more pass over
// what may be megabytes.
struct MeasuredMember {
  std::string_view name;
  std::string_view text;  // NUL-terminated at text.size()
};

// Runs one Engine operation: tests, converts, calls, converts back. When a
// member's text is refused (too long, or no exact conversion), the Engine is
// not called, *refusedMember (when given) names the member and the answer is
// a canned error answer saying so.
ResultPtr RunWrapper(const qorModule& bridge, const WrapperDefinition& wrapper,
                     const Json::Value& request,
                     std::string_view* refusedMember = nullptr,
                     std::span<const MeasuredMember> measured = {});

}  // namespace wendrel

#endif  // WENDREL_BRIDGE_REQUEST_WRAPPER_H_
