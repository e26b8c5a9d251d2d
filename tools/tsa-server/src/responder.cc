/*
 * Builds a fresh OpenSSL time-stamp context for each request, lets OpenSSL create the response and
 * returns it as DER. The faulty modes step in at different points: Tamper changes the request
 * beforehand, RefuseSerial replaces the serial number callback, and BreakSignature alters the
 * finished token before encoding. The identity is held by reference and must outlive the
 * Responder.
 */
#include "responder.h"

#include <openssl/err.h>
#include <openssl/pkcs7.h>
#include <openssl/rand.h>

namespace tsa {
namespace {

// Policy of the test TSA, under the arc reserved for examples.
constexpr char kPolicy[] = "2.999.1.1";

// BN_RAND_TOP_ONE sets bit 62, so the serial lies between 2^62 and 2^63 - 1: never zero, and
// positive in eight DER bytes. On failure the status set here goes out in place of a token.
ASN1_INTEGER* RandomSerial(TS_RESP_CTX* ctx, void*) {
  UniquePtr<BIGNUM> serial(BN_new());
  ASN1_INTEGER* out = nullptr;
  if (serial &&
      BN_rand(serial.get(), 63, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY) == 1) {
    out = BN_to_ASN1_INTEGER(serial.get(), nullptr);
  }
  if (out == nullptr) {
    TS_RESP_CTX_set_status_info(ctx, TS_STATUS_REJECTION,
                                "Error during serial number generation.");
    TS_RESP_CTX_add_failure_info(ctx, TS_INFO_ADD_INFO_NOT_AVAILABLE);
  }
  return out;
}

// Stands in for the serial number source in reject mode: the responder then
// answers with this status instead of a token.
ASN1_INTEGER* RefuseSerial(TS_RESP_CTX* ctx, void*) {
  TS_RESP_CTX_set_status_info(ctx, TS_STATUS_REJECTION,
                              "tsa-server runs in reject mode");
  TS_RESP_CTX_add_failure_info(ctx, TS_INFO_SYSTEM_FAILURE);
  return nullptr;
}

std::string ToDer(TS_RESP* response) {
  unsigned char* der = nullptr;
  // With der null, OpenSSL allocates the buffer, which has to be released with OPENSSL_free.
  const int size = i2d_TS_RESP(response, &der);
  if (size <= 0) {
    return {};
  }
  std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(size));
  OPENSSL_free(der);
  return out;
}

// The request as the faulty modes want the responder to see it: another
// nonce, or a changed imprint. Unchanged when it does not parse.
std::string Tamper(std::string_view der, Mode mode) {
  // A separate pointer, because d2i moves it past the bytes it has read.
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  UniquePtr<TS_REQ> request(
      d2i_TS_REQ(nullptr, &p, static_cast<long>(der.size())));
  if (!request) {
    ERR_clear_error();
    return std::string(der);
  }
  if (mode == Mode::kBadNonce) {
    UniquePtr<BIGNUM> nonce(BN_new());
    const ASN1_INTEGER* old = TS_REQ_get_nonce(request.get());
    // A missing nonce counts as 0, so the response carries 1; a nonce of 41 becomes 42.
    if (!nonce ||
        (old != nullptr && ASN1_INTEGER_to_BN(old, nonce.get()) == nullptr) ||
        BN_add_word(nonce.get(), 1) != 1) {
      return std::string(der);
    }
    UniquePtr<ASN1_INTEGER> changed(BN_to_ASN1_INTEGER(nonce.get(), nullptr));
    if (!changed || TS_REQ_set_nonce(request.get(), changed.get()) != 1) {
      return std::string(der);
    }
  } else if (mode == Mode::kBadImprint) {
    ASN1_OCTET_STRING* digest =
        TS_MSG_IMPRINT_get_msg(TS_REQ_get_msg_imprint(request.get()));
    if (digest == nullptr || ASN1_STRING_length(digest) == 0) {
      return std::string(der);
    }
    std::string bytes(
        reinterpret_cast<const char*>(ASN1_STRING_get0_data(digest)),
        static_cast<std::size_t>(ASN1_STRING_length(digest)));
    // Only the value changes, as from 0xA0 to 0xA1. The length must still fit the hash algorithm,
    // or the responder would reject the request instead of signing the wrong imprint.
    bytes[0] = static_cast<char>(bytes[0] ^ 0x01);
    ASN1_OCTET_STRING_set(digest,
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  }
  unsigned char* out = nullptr;
  const int size = i2d_TS_REQ(request.get(), &out);
  if (size <= 0) {
    return std::string(der);
  }
  std::string tampered(reinterpret_cast<char*>(out),
                       static_cast<std::size_t>(size));
  OPENSSL_free(out);
  return tampered;
}

// Flips one bit of the signer's signature value, leaving the rest intact.
void BreakSignature(TS_RESP* response) {
  PKCS7* token = TS_RESP_get_token(response);
  STACK_OF(PKCS7_SIGNER_INFO)* signers =
      token != nullptr ? PKCS7_get_signer_info(token) : nullptr;
  PKCS7_SIGNER_INFO* signer = sk_PKCS7_SIGNER_INFO_value(signers, 0);
  if (signer == nullptr || signer->enc_digest == nullptr ||
      ASN1_STRING_length(signer->enc_digest) == 0) {
    return;
  }
  // A 2048-bit RSA signature has 256 bytes, so byte 128 changes. The length stays the same and the
  // token still parses.
  unsigned char* data = signer->enc_digest->data;
  data[ASN1_STRING_length(signer->enc_digest) / 2] ^= 0x01;
}

}  // namespace

std::string Responder::Respond(std::string_view request) const {
  UniquePtr<TS_RESP_CTX> ctx(TS_RESP_CTX_new());
  UniquePtr<ASN1_OBJECT> policy(OBJ_txt2obj(kPolicy, 1));
  UniquePtr<STACK_OF(X509)> chain(sk_X509_new_null());
  // A successful push hands one reference to the chain, so the count is raised first and given
  // back if the push fails.
  if (!ctx || !policy || !chain || X509_up_ref(identity_.ca.get()) != 1) {
    return {};
  }
  if (sk_X509_push(chain.get(), identity_.ca.get()) <= 0) {
    X509_free(identity_.ca.get());
    return {};
  }
  // OpenSSL takes as signer only a certificate fit for time-stamping, which the extended key usage
  // set in MakeCert provides. Requests may carry SHA-1, SHA-256, SHA-384 or SHA-512 imprints;
  // other hashes are rejected, as is a requested policy other than the default. The stated
  // accuracy is one second.
  if (TS_RESP_CTX_set_signer_cert(ctx.get(), identity_.cert.get()) != 1 ||
      TS_RESP_CTX_set_signer_key(ctx.get(), identity_.key.get()) != 1 ||
      TS_RESP_CTX_set_signer_digest(ctx.get(), EVP_sha256()) != 1 ||
      TS_RESP_CTX_set_ess_cert_id_digest(ctx.get(), EVP_sha256()) != 1 ||
      TS_RESP_CTX_set_certs(ctx.get(), chain.get()) != 1 ||
      TS_RESP_CTX_set_def_policy(ctx.get(), policy.get()) != 1 ||
      TS_RESP_CTX_add_md(ctx.get(), EVP_sha1()) != 1 ||
      TS_RESP_CTX_add_md(ctx.get(), EVP_sha256()) != 1 ||
      TS_RESP_CTX_add_md(ctx.get(), EVP_sha384()) != 1 ||
      TS_RESP_CTX_add_md(ctx.get(), EVP_sha512()) != 1 ||
      TS_RESP_CTX_set_accuracy(ctx.get(), 1, 0, 0) != 1) {
    ERR_clear_error();
    return {};
  }
  TS_RESP_CTX_set_serial_cb(
      ctx.get(), mode_ == Mode::kReject ? RefuseSerial : RandomSerial, nullptr);

  const std::string input =
      mode_ == Mode::kBadNonce || mode_ == Mode::kBadImprint
          ? Tamper(request, mode_)
          : std::string(request);
  // The BIO reads straight from input without copying it, so input must outlive the BIO.
  UniquePtr<BIO> bio(
      BIO_new_mem_buf(input.data(), static_cast<int>(input.size())));
  UniquePtr<TS_RESP> response(
      bio ? TS_RESP_create_response(ctx.get(), bio.get()) : nullptr);
  // A rejected request also leaves errors in the thread's queue, where a later call could mistake
  // them for its own.
  ERR_clear_error();
  if (!response) {
    return {};
  }
  if (mode_ == Mode::kBadSignature) {
    BreakSignature(response.get());
  }
  return ToDer(response.get());
}

}  // namespace tsa
