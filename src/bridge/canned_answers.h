// The error answers the bridge makes itself, laid out as
// {"ERROR_CODE" : "<code>","ERROR_MESSAGE" : "<message>"}.
#ifndef WENDREL_BRIDGE_CANNED_ANSWERS_H_
#define WENDREL_BRIDGE_CANNED_ANSWERS_H_

#include <string>
#include <string_view>

namespace wendrel {

inline constexpr std::string_view kEmptyMemberCode = "341901312";
inline constexpr std::string_view kCancelledCode = "357236736";
inline constexpr std::string_view kNotLoadedCode = "00000000";
inline constexpr std::string_view kNotLoadedMessage =
    "QorModule - Get a handle to the DLL module.., Fail.";
// "인증서 선택이 취소 되었습니다." in EUC-KR.
inline constexpr std::string_view kCancelledMessage =
    "\xc0\xce\xc1\xf5\xbc\xad \xbc\xb1\xc5\xc3\xc0\xcc \xc3\xeb\xbc\xd2 "
    "\xb5\xc7\xbe\xfa\xbd\xc0\xb4\xcf\xb4\xd9.";

std::string CannedAnswer(std::string_view code, std::string_view message);
// "[<wrapper>] <member> is empty."
std::string EmptyMemberAnswer(std::string_view wrapper,
                              std::string_view member);
// "[<wrapper>] <member> <why>.", with the code of an empty member: the
// wrapper refused the member's text (too long, no exact conversion).
std::string RefusedMemberAnswer(std::string_view wrapper,
                                std::string_view member, std::string_view why);

}  // namespace wendrel

#endif  // WENDREL_BRIDGE_CANNED_ANSWERS_H_
