#include "pkcs7.h"

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <climits>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "core.h"
#include "crypto_util.h"

namespace qor {
namespace {

UniquePtr<BIO> MemoryReader(ByteView bytes) {
  if (bytes.size > INT_MAX) {
    return nullptr;
  }
  return UniquePtr<BIO>(
      BIO_new_mem_buf(bytes.data, static_cast<int>(bytes.size)));
}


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
    const std::size_t digits = at[1] & 0x7F;
    if (digits == 0 || digits > sizeof(std::size_t) || available < 2 + digits) {
      return std::nullopt;
    }
    e.header = 2 + digits;
    for (std::size_t i = 0; i < digits; ++i) {
      e.length = e.length << 8 | at[2 + i];
    }
  }
  if (e.length > available - e.header) {
    return std::nullopt;
  }
  return e;
}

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

// The DER of signed data made detached, with the content attached as
// eContent [0] EXPLICIT OCTET STRING: the encoding that signing it attached
// gives, byte for byte (the content is not part of what is signed beyond
// its digest, and DER has one encoding). nullopt when the detached encoding
// is not laid out as SignedData is:
//   ContentInfo SEQUENCE { contentType OID, [0] { SignedData SEQUENCE {
//     version INTEGER, digestAlgorithms SET,
//     encapContentInfo SEQUENCE { eContentType OID },
//     certificates, crls, signerInfos } } }
std::optional<SignedDataPieces> AttachContent(const Bytes& detached,
                                              ByteView content) {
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
  const unsigned char* const restAt = encapAt + encap->size();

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
  AppendHeader(head, 0x04, content.size);
  pieces.content = content;
  pieces.tail.assign(restAt, end);
  return pieces;
}

}  // namespace

Expected<SignedDataPieces> SignPkcs7Pieces(X509* cert, EVP_PKEY* key,
                                           ByteView content) {
  auto failed = [](const char* why) {
    return Fail(err::kSignedDataCreateFailed,
                std::string("cannot make the signed data: ") + why);
  };
  // Made detached, so that the content only passes through the digest;
  // it is framed into the encoding afterwards.
  constexpr unsigned int kFlags =
      CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP | CMS_DETACHED;
  UniquePtr<CMS_ContentInfo> cms(CMS_sign_ex(
      nullptr, nullptr, nullptr, nullptr, kFlags, LibraryContext(), nullptr));
  UniquePtr<EVP_MD> sha256 = FetchDigest("SHA256");
  if (!cms || !sha256) {
    return failed("out of memory");
  }
  // Signed attributes (content type, message digest, signing time) and the
  // certificate come with the signer by default.
  CMS_SignerInfo* signer =
      CMS_add1_signer(cms.get(), cert, key, sha256.get(), kFlags);
  if (signer == nullptr) {
    return failed("the key cannot sign");
  }
  UniquePtr<BIO> data = MemoryReader(content);
  if (!data || CMS_final(cms.get(), data.get(), nullptr, kFlags) != 1) {
    return failed("signing failed");
  }
  // The signature over the signed attributes (which hold the content's
  // digest) is checked with the public half before the data goes out, as
  // every signature the Engine makes is; the content is not read again.
  if (CMS_SignerInfo_verify(signer) != 1) {
    ERR_clear_error();
    return Fail(err::kSignatureSelfCheckFailed,
                "the signature made does not verify with the public key: "
                "the key or the signing arithmetic is faulty");
  }
  const int n = i2d_CMS_ContentInfo(cms.get(), nullptr);
  if (n <= 0) {
    return failed("encoding failed");
  }
  Bytes detached(static_cast<std::size_t>(n));
  unsigned char* p = detached.data();
  i2d_CMS_ContentInfo(cms.get(), &p);
  std::optional<SignedDataPieces> pieces = AttachContent(detached, content);
  if (!pieces) {
    return failed("encoding failed");
  }
  return std::move(*pieces);
}

Expected<Bytes> SignPkcs7(X509* cert, EVP_PKEY* key, ByteView content) {
  Expected<SignedDataPieces> pieces = SignPkcs7Pieces(cert, key, content);
  if (!pieces) {
    return pieces.failure();
  }
  Bytes der(pieces->head);
  der.insert(der.end(), content.data, content.data + content.size);
  der.insert(der.end(), pieces->tail.begin(), pieces->tail.end());
  return der;
}

Status VerifyPkcs7(ByteView der) {
  auto invalid = [](const char* why) {
    return Fail(err::kSignedDataInvalid,
                std::string("not valid signed data: ") + why);
  };
  if (der.empty() || der.size > LONG_MAX) {
    return invalid("empty");
  }
  // Parsed into an object of our context so that digests and keys come from
  // the Engine's providers. d2i frees it itself on failure.
  CMS_ContentInfo* raw = CMS_ContentInfo_new_ex(LibraryContext(), nullptr);
  if (raw == nullptr) {
    return invalid("out of memory");
  }
  const unsigned char* p = der.data;
  if (d2i_CMS_ContentInfo(&raw, &p, static_cast<long>(der.size)) == nullptr) {
    CMS_ContentInfo_free(raw);
    return invalid("the DER cannot be read");
  }
  UniquePtr<CMS_ContentInfo> cms(raw);
  if (p != der.data + der.size) {
    return invalid("trailing bytes after the signed data");
  }
  if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) {
    return invalid("not SignedData");
  }
  ASN1_OCTET_STRING** content = CMS_get0_content(cms.get());
  if (content == nullptr || *content == nullptr) {
    return invalid("the content is not attached");
  }
  STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
  if (signers == nullptr || sk_CMS_SignerInfo_num(signers) == 0) {
    return invalid("there is no signer");
  }
  UniquePtr<BIO> sink(BIO_new(BIO_s_null()));
  if (!sink) {
    return invalid("out of memory");
  }
  constexpr unsigned int kFlags = CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY;
  if (CMS_verify(cms.get(), nullptr, nullptr, nullptr, sink.get(), kFlags) !=
      1) {
    // Leave OpenSSL's queue clean for the host application.
    ERR_clear_error();
    return Fail(err::kSignedDataVerifyFailed,
                "the signature or the content digest does not verify");
  }
  return Ok();
}

}  // namespace qor
