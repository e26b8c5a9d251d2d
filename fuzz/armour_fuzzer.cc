// Armour removal over any text: no line feed survives, nothing is added
// (the result is the input with parts taken out), a text without any of the
// removed pieces comes back unchanged, and ReplaceAll with any pattern ends.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/armour.h"
#include "byte_reader.h"
#include "fuzz_check.h"
#include "fuzz_target.h"

namespace {

constexpr std::string_view kRemoved[] = {
    "\n", "-----BEGIN CERTIFICATE-----", "-----END CERTIFICATE-----",
    "-----BEGIN PKCS7-----", "-----END PKCS7-----"};

// True when small can be had from big by leaving bytes out.
bool IsSubsequence(std::string_view small, std::string_view big) {
  size_t at = 0;
  for (char c : big) {
    if (at < small.size() && small[at] == c) {
      ++at;
    }
  }
  return at == small.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wendrel::fuzz::ByteReader input(data, size);
  std::string from = input.Text(8);
  std::string to = input.Text(8);
  const std::string original = input.Rest();

  std::string text = original;
  wendrel::StripArmour(text);
  FUZZ_CHECK(text.find('\n') == std::string::npos);
  FUZZ_CHECK(IsSubsequence(text, original));
  bool holdsRemoved = false;
  for (std::string_view piece : kRemoved) {
    holdsRemoved = holdsRemoved || original.find(piece) != std::string::npos;
  }
  if (!holdsRemoved) {
    FUZZ_CHECK(text == original);
  }

  std::string replaced = original;
  wendrel::ReplaceAll(replaced, from, to);
  if (from.empty() || original.find(from) == std::string::npos) {
    FUZZ_CHECK(replaced == original);
  }
  if (to.empty()) {
    FUZZ_CHECK(IsSubsequence(replaced, original));
  }
  return 0;
}
