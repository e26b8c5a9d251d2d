#include "certificates/key_protection.h"

#include <openssl/err.h>
#include <openssl/x509.h>

#include <optional>
#include <string>

#include "base/wipe.h"
#include "text/text_codec.h"

namespace pyx {
namespace {

constexpr std::string_view kPlainBegin = "-----BEGIN PRIVATE KEY-----";
constexpr std::string_view kPlainEnd = "-----END PRIVATE KEY-----";

bool IsPrivateKeyInfo(std::string_view der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  PKCS8_PRIV_KEY_INFO* info =
      d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(der.size()));
  const bool whole =
      info != nullptr &&
      p == reinterpret_cast<const unsigned char*>(der.data() + der.size());
  PKCS8_PRIV_KEY_INFO_free(info);
  ERR_clear_error();
  return whole;
}

}  // namespace

bool IsPlainPrivateKey(std::string_view fileBytes) {
  const std::size_t begin = fileBytes.find(kPlainBegin);
  if (begin == std::string_view::npos) {
    return fileBytes.find("-----BEGIN") == std::string_view::npos &&
           IsPrivateKeyInfo(fileBytes);
  }
  std::string_view body = fileBytes.substr(begin + kPlainBegin.size());
  body = body.substr(0, body.find(kPlainEnd));
  std::string text;
  for (const char c : body) {
    if (c != '\r' && c != '\n' && c != ' ' && c != '\t') {
      text.push_back(c);
    }
  }
  std::optional<std::string> der = Base64Decode(text);
  wendrel::base::WipeBytes(text.data(), text.size());
  if (!der) {
    return false;
  }
  const bool plain = IsPrivateKeyInfo(*der);
  wendrel::base::WipeBytes(der->data(), der->size());
  return plain;
}

}  // namespace pyx
