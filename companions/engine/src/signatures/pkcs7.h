// PKCS #7 / CMS SignedData with the content attached.
#ifndef QOR_ENGINE_PKCS7_H_
#define QOR_ENGINE_PKCS7_H_

#include "core/bytes.h"
#include "core/expected.h"
#include "core/ossl_ptr.h"
#include "signatures/attached_content.h"

namespace qor {

// SignedData over `content`: SHA-256, signed attributes content type,
// message digest and signing time, the signer's certificate included, the
// content attached. The content is read once, for its digest, and never
// copied: the pieces refer to it.
Expected<SignedDataPieces> SignPkcs7Pieces(X509* cert, EVP_PKEY* key,
                                           ByteView content);
// The same joined into one DER buffer.
Expected<Bytes> SignPkcs7(X509* cert, EVP_PKEY* key, ByteView content);

// Checks every signer's signature and the content digest with the
// certificates carried inside; chain trust is left to validation.
// kSignedDataInvalid for anything that is not attached SignedData,
// kSignedDataVerifyFailed when a signature or digest does not match.
Status VerifyPkcs7(ByteView der);

}  // namespace qor

#endif  // QOR_ENGINE_PKCS7_H_
