/*
 * Walks libcurl's text for an LDAP URL line by line, stops at the first line that holds an
 * attribute value and returns that value's bytes, decoding Base64 where the line's form calls for
 * it.
 */
#include "network/http_ldap.h"

#include <cstddef>
#include <string>

#include "base/base64.h"

namespace qor::pkix {
namespace {

constexpr std::string_view kBinarySuffix = ";binary";

// A value given in Base64; blanks and line ends inside it are skipped.
std::optional<std::string> DecodeBase64(std::string_view text) {
  if (text.empty() || text.size() > (std::size_t{1} << 30)) {
    return std::nullopt;
  }
  return wendrel::base::Base64Decode(text);
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::optional<std::string> FirstLdapValue(std::string_view curlOutput) {
  std::size_t pos = 0;
  while (pos < curlOutput.size()) {
    std::size_t end = curlOutput.find('\n', pos);
    if (end == std::string_view::npos) {
      end = curlOutput.size();
    }
    std::string_view line = curlOutput.substr(pos, end - pos);
    pos = end + 1;
    // Values are indented by a tab; the "DN:" line is not, so it is passed over here.
    if (line.empty() || line.front() != '\t') {
      continue;
    }
    line.remove_prefix(1);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      continue;
    }
    const std::string_view attribute = line.substr(0, colon);
    std::string_view rest = line.substr(colon + 1);
    // Either mark means Base64: the name in "\tcRL;binary: TUlJ", the second colon in "\tcn::
    // TUlJ".
    bool base64 = EndsWith(attribute, kBinarySuffix);
    if (!rest.empty() && rest.front() == ':') {
      base64 = true;
      rest.remove_prefix(1);
    }
    if (!rest.empty() && rest.front() == ' ') {
      rest.remove_prefix(1);
    }
    if (base64) {
      // A value that does not decode ends the search with nullopt; later values are not tried.
      return DecodeBase64(rest);
    }
    return std::string(rest);
  }
  return std::nullopt;
}

}  // namespace qor::pkix
