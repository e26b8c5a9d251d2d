/*
 * Builds the temporary name by splitting the path after its last separator, which keeps the new
 * file in the target's folder: "/etc/a.conf" becomes "/etc/.a.conf.", twelve hex digits and
 * ".tmp".
 */
#include "temporary_name.h"

#include <string_view>

namespace wendrel::base {

NativePath TemporaryBeside(
    const NativePath& path, const NativePath::value_type* separators,
    const unsigned char (&random)[kTemporaryNameRandom]) {
  const std::size_t end = path.find_last_of(separators);
  // Without a separator the folder part is empty and the result stays relative.
  const std::size_t nameAt = end == NativePath::npos ? 0 : end + 1;
  NativePath out = path.substr(0, nameAt);
  out.push_back('.');
  out.append(path, nameAt, NativePath::npos);
  out.push_back('.');
  constexpr char kDigits[] = "0123456789abcdef";
  for (unsigned char byte : random) {
    out.push_back(static_cast<NativePath::value_type>(kDigits[byte >> 4]));
    out.push_back(static_cast<NativePath::value_type>(kDigits[byte & 15]));
  }
  for (char c : std::string_view(".tmp")) {
    out.push_back(static_cast<NativePath::value_type>(c));
  }
  return out;
}

}  // namespace wendrel::base
