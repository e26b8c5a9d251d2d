// The Base64 codec both ways: any bytes encode to a text of the announced
// length that decodes back to them; any text either is refused or decodes to
// bytes whose encoding is that very text give or take its padding (the codec
// accepts canonical Base64 only, with its padding whole, in part or left
// out), in place as well as into a new buffer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_target.h"
#include "sign/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string encoded = wendrel::Base64Encode(data, size);
  FUZZ_CHECK(encoded.size() == wendrel::Base64EncodedSize(size));
  std::optional<std::vector<unsigned char>> back =
      wendrel::Base64Decode(encoded);
  FUZZ_CHECK(back.has_value());
  FUZZ_CHECK(back->size() == size);
  FUZZ_CHECK(size == 0 || std::equal(back->begin(), back->end(), data));

  const std::string text(reinterpret_cast<const char*>(data), size);
  std::optional<std::vector<unsigned char>> decoded =
      wendrel::Base64Decode(text);
  if (!decoded.has_value()) {
    return 0;
  }
  std::optional<size_t> announced = wendrel::Base64DecodedSize(text);
  FUZZ_CHECK(announced.has_value() && *announced == decoded->size());
  std::string canonical =
      wendrel::Base64Encode(decoded->data(), decoded->size());
  std::string given = text;
  while (!canonical.empty() && canonical.back() == '=') {
    canonical.pop_back();
  }
  for (int i = 0; i < 2 && !given.empty() && given.back() == '='; ++i) {
    given.pop_back();
  }
  FUZZ_CHECK(canonical == given);
  std::string inPlace = text;
  FUZZ_CHECK(wendrel::Base64DecodeInto(
      inPlace, reinterpret_cast<unsigned char*>(inPlace.data())));
  FUZZ_CHECK(std::string(decoded->begin(), decoded->end()) ==
             inPlace.substr(0, decoded->size()));
  return 0;
}
