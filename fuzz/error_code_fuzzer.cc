// The Engine error-code reader over any text and any number: the result is
// always a code of the library's table of Engine errors or 9000, and an
// answer without an "ERROR_CODE" text is 9000.
#include <cstddef>
#include <cstdint>
#include <string>

#include "bridge/answer.h"
#include "byte_reader.h"
#include "common/error_codes.h"
#include "fuzz_check.h"
#include "fuzz_target.h"

namespace {

bool IsKnownResult(int32_t code) {
  switch (code) {
    case 1402:
    case 1403:
    case 1404:
    case 1405:
    case 1406:
    case 1407:
    case 1408:
    case 1507:
    case 1508:
    case 1509:
    case 1510:
    case 3203:
    case 3204:
    case 9000:
      return true;
    default:
      return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wendrel::fuzz::ByteReader input(data, size);
  const int32_t number = input.Int32();
  FUZZ_CHECK(IsKnownResult(wendrel::MapEngineError(number)));

  const std::string answer = input.Rest();
  const int32_t code = wendrel::GetEngineErrorCode(answer.c_str());
  FUZZ_CHECK(IsKnownResult(code));
  if (wendrel::GetAnswerValue(answer.c_str(), "ERROR_CODE").empty()) {
    FUZZ_CHECK(code == wendrel::kUnmappedEngineError);
  }
  FUZZ_CHECK(wendrel::GetEngineErrorCode(nullptr) ==
             wendrel::kUnmappedEngineError);
  return 0;
}
