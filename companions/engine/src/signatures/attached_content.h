// Attaching content to the DER of signed data made detached, without
// copying the content: the encoding is returned as the bytes before the
// content's and the bytes after them.
#ifndef QOR_ENGINE_ATTACHED_CONTENT_H_
#define QOR_ENGINE_ATTACHED_CONTENT_H_

#include <optional>

#include "core/bytes.h"

namespace qor {

// The DER of signed data in three pieces: the bytes before the content's,
// the content itself (the caller's, not copied) and the bytes after it.
struct SignedDataPieces {
  Bytes head;
  ByteView content;
  Bytes tail;
};

// The DER of `detached` (a ContentInfo of SignedData without eContent)
// with `content` as its eContent [0] EXPLICIT OCTET STRING: the encoding
// that signing it attached gives, byte for byte (the content is signed only
// through its digest, and DER has one encoding). nullopt when `detached` is
// not laid out as such signed data is.
std::optional<SignedDataPieces> AttachContent(const Bytes& detached,
                                              ByteView content);

}  // namespace qor

#endif  // QOR_ENGINE_ATTACHED_CONTENT_H_
