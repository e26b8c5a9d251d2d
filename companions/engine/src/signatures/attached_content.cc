/*
 * Turns the DER of detached signed data into an encoding that carries the content, without reading
 * the content's bytes. AttachContent first walks the nested elements with ReadElement, giving up
 * at the first one that does not fit the expected layout. It then works out the new lengths from
 * the innermost element outwards, because each enclosing header states the size of what it holds,
 * and writes the headers in the opposite order, outermost first. The returned pieces still refer
 * to the caller's content, which has to outlive them.
 */
#include "signatures/attached_content.h"

#include <cstddef>

namespace qor {
namespace {

// One DER element: its tag, the size of its tag and length octets and of
// its content. Only what SignedData uses: one-byte tags, definite lengths.
struct DerElement {
  unsigned char tag = 0;
  std::size_t header = 0;
  std::size_t length = 0;
  std::size_t size() const { return header + length; }
};

// The element that starts at `at`; nullopt when it does not fit before
// `end` or is not one the function reads.
std::optional<DerElement> ReadElement(const unsigned char* at,
                                      const unsigned char* end) {
  // Low five tag bits all set announce a tag that continues in further bytes.
  if (end - at < 2 || (at[0] & 0x1F) == 0x1F) {
    return std::nullopt;
  }
  DerElement e;
  e.tag = at[0];
  const std::size_t available = static_cast<std::size_t>(end - at);
  if (at[1] < 0x80) {
    e.header = 2;
    e.length = at[1];
  } else {
    // Long form: the low seven bits count the length octets that follow, so 30 82 01 0A has two of
    // them, a header of 4 and a length of 266. A count of zero is the indefinite form, and more
    // octets than a size_t holds would shift bits out of the result.
    const std::size_t digits = at[1] & 0x7F;
    if (digits == 0 || digits > sizeof(std::size_t) || available < 2 + digits) {
      return std::nullopt;
    }
    e.header = 2 + digits;
    for (std::size_t i = 0; i < digits; ++i) {
      e.length = e.length << 8 | at[2 + i];
    }
  }
  // Compared by subtraction, since header + length could wrap around; the header is already known
  // to fit.
  if (e.length > available - e.header) {
    return std::nullopt;
  }
  return e;
}

// The octets a length field takes: one below 0x80, otherwise a count octet plus the value's own
// bytes. 127 gives 1, 128 gives 2 and 300 gives 3.
std::size_t LengthSize(std::size_t length) {
  std::size_t size = 1;
  if (length >= 0x80) {
    for (; length != 0; length >>= 8) {
      ++size;
    }
  }
  return size;
}

// The size of a whole element with `length` content bytes.
std::size_t ElementSize(std::size_t length) {
  return 1 + LengthSize(length) + length;
}

// Has to write as many bytes as ElementSize counts, or the enclosing lengths would be wrong; both
// rely on LengthSize. A length of 300 is written as 82 01 2C, most significant byte first.
void AppendHeader(Bytes& out, unsigned char tag, std::size_t length) {
  out.push_back(tag);
  if (length < 0x80) {
    out.push_back(static_cast<unsigned char>(length));
    return;
  }
  const std::size_t digits = LengthSize(length) - 1;
  out.push_back(static_cast<unsigned char>(0x80 | digits));
  for (std::size_t i = digits; i > 0; --i) {
    out.push_back(static_cast<unsigned char>(length >> (8 * (i - 1))));
  }
}

void AppendElement(Bytes& out, const unsigned char* at, const DerElement& e) {
  out.insert(out.end(), at, at + e.size());
}

}  // namespace

// The layout read:
//   ContentInfo SEQUENCE { contentType OID, [0] { SignedData SEQUENCE {
//     version INTEGER, digestAlgorithms SET,
//     encapContentInfo SEQUENCE { eContentType OID },
//     certificates, crls, signerInfos } } }
std::optional<SignedDataPieces> AttachContent(const Bytes& detached,
                                              ByteView content) {
  // Each wrapper down to SignedData is required to end exactly at `end`, so `end` also bounds the
  // elements read inside it and trailing bytes are refused.
  const unsigned char* const begin = detached.data();
  const unsigned char* const end = begin + detached.size();
  std::optional<DerElement> info = ReadElement(begin, end);
  if (!info || info->tag != 0x30 || info->size() != detached.size()) {
    return std::nullopt;
  }
  const unsigned char* const typeAt = begin + info->header;
  std::optional<DerElement> type = ReadElement(typeAt, end);
  if (!type || type->tag != 0x06) {
    return std::nullopt;
  }
  const unsigned char* const explicitAt = typeAt + type->size();
  std::optional<DerElement> explicitTag = ReadElement(explicitAt, end);
  if (!explicitTag || explicitTag->tag != 0xA0 ||
      explicitAt + explicitTag->size() != end) {
    return std::nullopt;
  }
  const unsigned char* const signedAt = explicitAt + explicitTag->header;
  std::optional<DerElement> signedData = ReadElement(signedAt, end);
  if (!signedData || signedData->tag != 0x30 ||
      signedAt + signedData->size() != end) {
    return std::nullopt;
  }
  const unsigned char* const versionAt = signedAt + signedData->header;
  std::optional<DerElement> version = ReadElement(versionAt, end);
  if (!version || version->tag != 0x02) {
    return std::nullopt;
  }
  const unsigned char* const digestsAt = versionAt + version->size();
  std::optional<DerElement> digests = ReadElement(digestsAt, end);
  if (!digests || digests->tag != 0x31) {
    return std::nullopt;
  }
  const unsigned char* const encapAt = digestsAt + digests->size();
  std::optional<DerElement> encap = ReadElement(encapAt, end);
  if (!encap || encap->tag != 0x30) {
    return std::nullopt;
  }
  const unsigned char* const contentTypeAt = encapAt + encap->header;
  std::optional<DerElement> contentType = ReadElement(contentTypeAt, end);
  // Detached: the content type alone.
  if (!contentType || contentType->tag != 0x06 ||
      contentType->size() != encap->length) {
    return std::nullopt;
  }
  // Everything from here on, signerInfos included, goes into the tail unchanged.
  const unsigned char* const restAt = encapAt + encap->size();

  // For 300 bytes of content the OCTET STRING takes 1 + 3 + 300 = 304 bytes and the [0] around it
  // 308; with a content type of 11 bytes, encapLength is 319.
  const std::size_t octets = ElementSize(content.size);
  const std::size_t encapLength = contentType->size() + ElementSize(octets);
  const std::size_t signedLength = version->size() + digests->size() +
                                   ElementSize(encapLength) +
                                   static_cast<std::size_t>(end - restAt);
  const std::size_t explicitLength = ElementSize(signedLength);
  const std::size_t infoLength = type->size() + ElementSize(explicitLength);
  SignedDataPieces pieces;
  Bytes& head = pieces.head;
  head.reserve(static_cast<std::size_t>(restAt - begin) + 40);
  AppendHeader(head, 0x30, infoLength);
  AppendElement(head, typeAt, *type);
  AppendHeader(head, 0xA0, explicitLength);
  AppendHeader(head, 0x30, signedLength);
  AppendElement(head, versionAt, *version);
  AppendElement(head, digestsAt, *digests);
  AppendHeader(head, 0x30, encapLength);
  AppendElement(head, contentTypeAt, *contentType);
  AppendHeader(head, 0xA0, octets);
  // The head stops right after this length, so the content's first byte must follow it directly.
  AppendHeader(head, 0x04, content.size);
  pieces.content = content;
  pieces.tail.assign(restAt, end);
  return pieces;
}

}  // namespace qor
