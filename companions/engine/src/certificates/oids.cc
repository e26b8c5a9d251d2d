/*
 * Renders an OpenSSL object identifier as dotted numbers rather than a name, trying a stack buffer
 * first.
 */
#include "certificates/oids.h"

#include <openssl/objects.h>

namespace qor {

std::string OidText(const ASN1_OBJECT* obj) {
  if (obj == nullptr) {
    return {};
  }
  char buf[128];
  const int n = OBJ_obj2txt(buf, sizeof buf, obj, 1);
  if (n <= 0) {
    return {};
  }
  if (static_cast<std::size_t>(n) < sizeof buf) {
    return std::string(buf, static_cast<std::size_t>(n));
  }
  // `n` excludes the final NUL, so 128 characters need 129 bytes.
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  OBJ_obj2txt(big.data(), n + 1, obj, 1);
  big.resize(static_cast<std::size_t>(n));
  return big;
}

}  // namespace qor
