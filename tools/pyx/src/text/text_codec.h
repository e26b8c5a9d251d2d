// Base64 (RFC 4648, padded, no line breaks), hex and UTF-8 helpers.
#ifndef PYX_TEXT_CODEC_H_
#define PYX_TEXT_CODEC_H_

#include <optional>
#include <string>
#include <string_view>

#include "base/base64.h"
#include "base/hex.h"

namespace pyx {

using wendrel::base::Base64Encode;
// Ignores line breaks and blanks; nothing for any other invalid input, and
// nothing unless the text is whole groups of four (padded).
std::optional<std::string> Base64Decode(std::string_view text);

using wendrel::base::HexEncode;
// Accepts upper and lower case, blanks and line breaks between pairs, an
// optional leading "0x"; nothing for odd length or other characters.
std::optional<std::string> HexDecode(std::string_view text);

// Replaces every byte sequence that is not valid UTF-8 by U+FFFD.
std::string ValidUtf8(std::string_view text);

// Cuts a PEM body into 64-character lines between BEGIN and END lines.
std::string PemArmour(std::string_view base64, std::string_view label);

}  // namespace pyx

#endif  // PYX_TEXT_CODEC_H_
