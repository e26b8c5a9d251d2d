#include "http_ldap.h"

#include <openssl/evp.h>

#include <string>

namespace qor::pkix {
namespace {

constexpr std::string_view kBinarySuffix = ";binary";

std::optional<std::string> DecodeBase64(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (c != '\r' && c != ' ') {
      clean.push_back(c);
    }
  }
  if (clean.empty() || clean.size() % 4 != 0 || clean.size() > (1u << 30)) {
    return std::nullopt;
  }
  std::string out(clean.size() / 4 * 3, '\0');
  const int n =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(clean.data()),
                      static_cast<int>(clean.size()));
  if (n < 0) {
    return std::nullopt;
  }
  // EVP_DecodeBlock counts the padding as zero bytes.
  std::size_t size = static_cast<std::size_t>(n);
  for (std::size_t i = clean.size(); i > 0 && clean[i - 1] == '='; --i) {
    --size;
  }
  out.resize(size);
  return out;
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
    bool base64 = EndsWith(attribute, kBinarySuffix);
    if (!rest.empty() && rest.front() == ':') {
      base64 = true;
      rest.remove_prefix(1);
    }
    if (!rest.empty() && rest.front() == ' ') {
      rest.remove_prefix(1);
    }
    if (base64) {
      return DecodeBase64(rest);
    }
    return std::string(rest);
  }
  return std::nullopt;
}

}  // namespace qor::pkix
