/*
 * Judges verification texts by exact comparison and maps failed answers to library codes, keeping
 * no state between calls.
 */
#include "sign/verdict.h"

#include "bridge/answer.h"
#include "common/error_codes.h"

namespace wendrel {

bool IsRefusedVerdict(std::string_view verdict) {
  return verdict.empty() || verdict == "false";
}

int32_t EngineFailureCode(const char* answer, int32_t failureCode) {
  const int32_t code = GetEngineErrorCode(answer);
  return code == kUnmappedEngineError ? failureCode : code;
}

}  // namespace wendrel
