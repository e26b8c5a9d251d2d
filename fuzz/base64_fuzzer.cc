// The Base64 codec both ways: any bytes encode to a text of the announced
// length that decodes back to them; any text either is refused or decodes to
// bytes whose encoding is that very text give or take its padding (the codec
// accepts canonical Base64 only, with its padding whole, in part or left
// out), in place as well as into a new buffer. Every vector path of the
// shared coder gives the scalar path's text, and the scalar path's bytes or
// refusal under both readers' rules.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/base64_paths.h"
#include "fuzz_check.h"
#include "fuzz_target.h"
#include "sign/base64.h"

namespace {

namespace b = wendrel::base;

void CheckPathsAgree(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string scalarText(b::Base64EncodedLength(size), '\0');
  b::Base64EncodeIntoWith(b::Base64Path::kScalar, data, size,
                          scalarText.data());
  for (const b::Base64Rules& rules : {b::kLenientBase64, b::kStrictBase64}) {
    std::vector<unsigned char> scalar(b::Base64DecodedCapacity(size));
    const std::optional<size_t> n = b::Base64DecodeIntoWith(
        b::Base64Path::kScalar, text, scalar.data(), rules);
    for (b::Base64Path path : b::kAllBase64Paths) {
      if (path == b::Base64Path::kScalar || !b::Base64PathAvailable(path)) {
        continue;
      }
      std::vector<unsigned char> out(b::Base64DecodedCapacity(size));
      const std::optional<size_t> m =
          b::Base64DecodeIntoWith(path, text, out.data(), rules);
      FUZZ_CHECK(m == n);
      FUZZ_CHECK(!n ||
                 std::equal(out.begin(), out.begin() + *n, scalar.begin()));
      std::string inPlace(text);
      FUZZ_CHECK(b::Base64DecodeIntoWith(
                     path, inPlace,
                     reinterpret_cast<unsigned char*>(inPlace.data()),
                     rules) == n);
      FUZZ_CHECK(!n || std::memcmp(inPlace.data(), scalar.data(), *n) == 0);
      if (rules.skipBlanks) {
        std::string encoded(b::Base64EncodedLength(size), '\0');
        b::Base64EncodeIntoWith(path, data, size, encoded.data());
        FUZZ_CHECK(encoded == scalarText);
        std::string buffer(text);
        buffer.resize(b::Base64EncodedLength(size));
        b::EncodeBase64InPlaceWith(
            path, reinterpret_cast<unsigned char*>(buffer.data()), size);
        FUZZ_CHECK(buffer == scalarText);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckPathsAgree(data, size);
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
