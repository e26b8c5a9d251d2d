#include "bridge/armour.h"

#include <array>

namespace wendrel {

void StripArmour(std::string& text) {
  static constexpr std::array<std::string_view, 6> kRemoved = {
      "\r\n",
      "\n",
      "-----BEGIN CERTIFICATE-----",
      "-----END CERTIFICATE-----",
      "-----BEGIN PKCS7-----",
      "-----END PKCS7-----",
  };
  for (std::string_view from : kRemoved) {
    ReplaceAll(text, from, "");
  }
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) {
    return;
  }
  size_t found = text.find(from);
  if (found == std::string::npos) {
    return;
  }
  // One pass that copies forward instead of erasing in place, so that a
  // megabyte text with many line breaks is not moved once per break. The
  // search goes on right after what was written, as in-place replacement
  // would: a match that a removal forms by joining is not found again.
  std::string out;
  out.reserve(text.size());
  size_t position = 0;
  while (found != std::string::npos) {
    out.append(text, position, found - position);
    out.append(to);
    position = found + from.size();
    found = text.find(from, position);
  }
  out.append(text, position, std::string::npos);
  text.swap(out);
}

}  // namespace wendrel
