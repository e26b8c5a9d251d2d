// The answer reader over any text: never a crash, whatever the nesting,
// encoding or truncation; the fast reader (flat answers without the JSON
// library) gives exactly what the JSON library's reading gives; the parsed
// answer agrees with both; a null answer reads as empty.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/answer.h"
#include "byte_reader.h"
#include "fuzz_check.h"
#include "fuzz_target.h"

namespace {

// Members the exports really ask for, and a few spellings next to them.
constexpr const char* kMembers[] = {"generateSignatureData",
                                    "verifySignatureData",
                                    "ERROR_CODE",
                                    "ERROR_MESSAGE",
                                    "certID",
                                    "isLoadedCert",
                                    "symmetricEncryptWithKeyIV",
                                    "singature",
                                    "policy",
                                    "Policy",
                                    "",
                                    "a"};
constexpr uint32_t kMemberCount = sizeof kMembers / sizeof kMembers[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wendrel::fuzz::ByteReader input(data, size);
  uint32_t choice = input.Below(kMemberCount + 1);
  // The last choice is a member name of the input's own.
  std::string member =
      choice < kMemberCount ? kMembers[choice] : input.Text(32);
  // The answer reaches the reader as a NUL-terminated text.
  const std::string answer = input.Rest();

  const std::string value = wendrel::GetAnswerValue(answer.c_str(), member);
  FUZZ_CHECK(value == wendrel::GetAnswerValueParsed(answer.c_str(), member));
  wendrel::ParsedAnswer parsed(answer.c_str());
  FUZZ_CHECK(parsed.Get(member) == value);
  FUZZ_CHECK(parsed.Get(member) == value);  // reading twice changes nothing
  if (std::optional<std::string_view> view = parsed.View(member)) {
    FUZZ_CHECK(*view == value);
  }
  FUZZ_CHECK(wendrel::GetAnswerValue(nullptr, member).empty());
  return 0;
}
