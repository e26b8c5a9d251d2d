#include "signatures/pkcs7.h"

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <climits>
#include <optional>
#include <string>
#include <utility>

#include "core/core.h"
#include "core/crypto_util.h"
#include "signatures/attached_content.h"

namespace qor {
namespace {

// The BIO reads the caller's memory in place, so the bytes must outlive it. The length parameter
// is an int and a negative one means "use strlen", hence the limit before the cast.
UniquePtr<BIO> MemoryReader(ByteView bytes) {
  if (bytes.size > INT_MAX) {
    return nullptr;
  }
  return UniquePtr<BIO>(
      BIO_new_mem_buf(bytes.data, static_cast<int>(bytes.size)));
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
  // d2i leaves p just after the structure it read. If 1000 bytes hold a structure of 998, p stops
  // 2 short of the end and the input is refused.
  if (p != der.data + der.size) {
    return invalid("trailing bytes after the signed data");
  }
  if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) {
    return invalid("not SignedData");
  }
  // This returns the address of the content field; a null field behind it means a detached
  // signature.
  ASN1_OCTET_STRING** content = CMS_get0_content(cms.get());
  if (content == nullptr || *content == nullptr) {
    return invalid("the content is not attached");
  }
  STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
  if (signers == nullptr || sk_CMS_SignerInfo_num(signers) == 0) {
    return invalid("there is no signer");
  }
  // CMS_verify digests the content while copying it out. Only the verdict is wanted here, so the
  // copy is discarded.
  UniquePtr<BIO> sink(BIO_new(BIO_s_null()));
  if (!sink) {
    return invalid("out of memory");
  }
  // With the chain check off, no certificate store is needed. No extra certificates are passed
  // either, so signers are looked up among those in the structure.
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
