#include "certificates/armour.h"

#include <string>

#include "core/base64.h"

namespace qor {
namespace {

constexpr std::string_view kDashes = "-----";

// The text without its armour markers. Markers are matched by their dashes:
// "-----BEGIN" or "-----END" up to the next "-----".
template <class Container>
bool StripMarkers(std::string_view text, Container& body) {
  body.clear();
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = text.find(kDashes, pos);
    if (start == std::string_view::npos) {
      body.insert(body.end(), text.begin() + static_cast<std::ptrdiff_t>(pos),
                  text.end());
      break;
    }
    body.insert(body.end(), text.begin() + static_cast<std::ptrdiff_t>(pos),
                text.begin() + static_cast<std::ptrdiff_t>(start));
    const std::string_view rest = text.substr(start + kDashes.size());
    if (rest.substr(0, 5) != "BEGIN" && rest.substr(0, 3) != "END") {
      return false;
    }
    const std::size_t close = rest.find(kDashes);
    if (close == std::string_view::npos) {
      return false;
    }
    pos = start + kDashes.size() + close + kDashes.size();
  }
  return true;
}

}  // namespace

template <class Container>
bool DecodeArmoured(std::string_view text, Container& out) {
  if (text.find(kDashes) == std::string_view::npos) {
    return Base64Decode(text, out);
  }
  // The body may be a plain key: keep the intermediate text wiped too.
  std::basic_string<char, std::char_traits<char>,
                    wendrel::base::WipingAllocator<char>>
      body;
  if (!StripMarkers(text, body)) {
    return false;
  }
  return Base64Decode(std::string_view(body.data(), body.size()), out);
}

template <class Container>
bool DecodeDerOrText(ByteView content, Container& out) {
  if (content.size >= 2 && content.data[0] == 0x30 && content.data[1] >= 0x81 &&
      content.data[1] <= 0x84) {
    out.assign(content.data, content.data + content.size);
    return true;
  }
  return DecodeArmoured(
      std::string_view(reinterpret_cast<const char*>(content.data),
                       content.size),
      out);
}

template bool DecodeArmoured<Bytes>(std::string_view, Bytes&);
template bool DecodeArmoured<SecureBytes>(std::string_view, SecureBytes&);
template bool DecodeDerOrText<Bytes>(ByteView, Bytes&);
template bool DecodeDerOrText<SecureBytes>(ByteView, SecureBytes&);

}  // namespace qor
