// Certificates and keys reach the Engine as Base64 bodies. The library strips
// certificate and PKCS #7 armour but passes other labels (a private key's
// "-----BEGIN ENCRYPTED PRIVATE KEY-----") through, often with the line
// breaks already removed; files may hold DER or PEM.
#ifndef QOR_ENGINE_ARMOUR_H_
#define QOR_ENGINE_ARMOUR_H_

#include <string_view>

#include "core/bytes.h"

namespace qor {

// Decodes a Base64 body after removing every "-----BEGIN ...-----" and
// "-----END ...-----" marker and all white space. False when what remains is
// not Base64.
template <class Container>
bool DecodeArmoured(std::string_view text, Container& out);

// For file contents: DER (a SEQUENCE with a long-form length, as every
// certificate and key has) is taken as it is, anything else as armoured or
// bare Base64 text.
template <class Container>
bool DecodeDerOrText(ByteView content, Container& out);

}  // namespace qor

#endif  // QOR_ENGINE_ARMOUR_H_
