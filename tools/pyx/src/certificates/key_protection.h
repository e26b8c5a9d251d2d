// Whether a private key file is stored in the clear (a PKCS #8
// PrivateKeyInfo, DER or "-----BEGIN PRIVATE KEY-----"), so that no
// password is needed to load it.
#ifndef PYX_KEY_PROTECTION_H_
#define PYX_KEY_PROTECTION_H_

#include <string_view>

namespace pyx {

// True only for an unencrypted PKCS #8 key; false for an encrypted one and
// for anything pyx does not recognise (the Engine then judges it).
bool IsPlainPrivateKey(std::string_view fileBytes);

}  // namespace pyx

#endif  // PYX_KEY_PROTECTION_H_
