// How the signature exports judge the Engine's answers.
#ifndef WENDREL_SIGN_VERDICT_H_
#define WENDREL_SIGN_VERDICT_H_

#include <cstdint>
#include <string_view>

namespace wendrel {

// A verification answer member that does not confirm the signature: the
// empty text (an error answer or none), or exactly "false", with which the
// Engine refuses a signature. Any other text confirms it.
bool IsRefusedVerdict(std::string_view verdict);

// The library code for a failed Engine operation whose error numbers the
// caller reports: GetEngineErrorCode of the answer, with an unmapped (or
// absent) number replaced by the operation's own failure code.
int32_t EngineFailureCode(const char* answer, int32_t failureCode);

}  // namespace wendrel

#endif  // WENDREL_SIGN_VERDICT_H_
