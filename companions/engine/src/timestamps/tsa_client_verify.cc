// Checking a TimeStampResp against the request it answers.
#include <openssl/err.h>

#include <string>

#include "core/ossl_ptr.h"
#include "timestamps/tsa_client.h"
#include "validation/validate_files.h"

namespace qor::pkix {
namespace {

TimeStampOutcome Rejected(std::string message) {
  return TimeStampOutcome{kTsaResponseRejected, std::move(message), {}};
}

// For failures on this side, as opposed to an answer that is refused.
TimeStampOutcome Internal(std::string message) {
  return TimeStampOutcome{kTsaInternal, std::move(message), {}};
}

// The most specific reason OpenSSL queued, then the queue emptied.
std::string TakeOpenSslReason(const char* fallback) {
  std::string reason = fallback;
  unsigned long last = 0;
  // ERR_get_error takes the oldest entry first, so the value left in `last` is the one queued most
  // recently. The fallback stays when the queue was empty or OpenSSL has no text for the code.
  while (unsigned long e = ERR_get_error()) {
    last = e;
  }
  if (last != 0) {
    if (const char* text = ERR_reason_error_string(last)) {
      reason = text;
    }
  }
  return reason;
}

// Joins the server's status strings with spaces for use in an error message. Control characters
// become '?', and no more characters are copied once the text holds 200, so the server cannot
// flood or break up the message. A missing list counts as -1 entries and gives an empty text.
std::string StatusText(TS_STATUS_INFO* info) {
  std::string text;
  const STACK_OF(ASN1_UTF8STRING)* texts = TS_STATUS_INFO_get0_text(info);
  for (int i = 0; i < sk_ASN1_UTF8STRING_num(texts); ++i) {
    const ASN1_UTF8STRING* s = sk_ASN1_UTF8STRING_value(texts, i);
    const auto* data = reinterpret_cast<const char*>(ASN1_STRING_get0_data(s));
    if (data == nullptr) {
      continue;
    }
    if (!text.empty()) {
      text += " ";
    }
    for (int j = 0; j < ASN1_STRING_length(s) && text.size() < 200; ++j) {
      const char c = data[j];
      text.push_back(c >= 0x20 && c != 0x7f ? c : '?');
    }
  }
  return text;
}

// The trust store for the TSA certificate: the roots of `trustDir`, or the
// response's own signer certificate accepted as it is.
UniquePtr<X509_STORE> TrustFor(PKCS7* token, const std::string& trustDir,
                               std::string* error) {
  UniquePtr<X509_STORE> store(X509_STORE_new());
  if (!store) {
    *error = "out of memory";
    return nullptr;
  }
  if (!trustDir.empty()) {
    UniquePtr<STACK_OF(X509)> roots = LoadCertificateFolder(trustDir);
    // A folder that yields no certificate is an error; it does not fall back to the signer's own
    // certificate.
    if (!roots || sk_X509_num(roots.get()) == 0) {
      *error = "no trusted TSA root certificate in \"" + trustDir + "\"";
      return nullptr;
    }
    for (int i = 0; i < sk_X509_num(roots.get()); ++i) {
      // The store takes its own reference to each root, so the stack can be freed when this block
      // ends.
      X509_STORE_add_cert(store.get(), sk_X509_value(roots.get(), i));
    }
    ERR_clear_error();
    return store;
  }
  // Looks up the signer among the certificates in the token. The stack is ours but the
  // certificates still belong to the token, hence sk_X509_free and not a free of the elements.
  // Exactly one signer is required, as it becomes the sole anchor.
  STACK_OF(X509)* signers = PKCS7_get0_signers(token, nullptr, 0);
  if (signers == nullptr || sk_X509_num(signers) != 1) {
    sk_X509_free(signers);
    ERR_clear_error();
    *error = "the response does not carry the TSA certificate";
    return nullptr;
  }
  X509_STORE_add_cert(store.get(), sk_X509_value(signers, 0));
  sk_X509_free(signers);
  // The signer certificate is its own anchor: its validity, its
  // timeStamping key purpose and the signature are still checked.
  X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
  return store;
}

}  // namespace

TimeStampOutcome CheckTimeStampResponse(TS_REQ* request, std::string_view der,
                                        const std::string& trustDir) {
  // Errors left by earlier calls on this thread would otherwise be taken for the reason of a
  // failure here.
  ERR_clear_error();
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  UniquePtr<TS_RESP> response(
      d2i_TS_RESP(nullptr, &p, static_cast<long>(der.size())));
  // The parser moves `p` past what it read, so the second test refuses trailing bytes: a structure
  // of 2990 bytes in a body of 3000 leaves `p` ten short of the end.
  if (!response ||
      p != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
    ERR_clear_error();
    return Rejected("the answer is not a TimeStampResp");
  }
  TS_STATUS_INFO* info = TS_RESP_get_status_info(response.get());
  const long status = ASN1_INTEGER_get(TS_STATUS_INFO_get0_status(info));
  // 0 is granted and 1 is granted with modifications. A status that cannot be read comes back as
  // -1 and is refused too. This comes before the token test so that a refusal is reported with the
  // server's own words.
  if (status != 0 && status != 1) {
    std::string message = "the TSA did not grant the time-stamp (status " +
                          std::to_string(status) + ")";
    if (const std::string text = StatusText(info); !text.empty()) {
      message += ": " + text;
    }
    return Rejected(message);
  }
  PKCS7* token = TS_RESP_get_token(response.get());
  // TrustFor reads signers from the token, which needs the signed PKCS7 type established here.
  if (token == nullptr || !PKCS7_type_is_signed(token)) {
    return Rejected("the response holds no signed time-stamp token");
  }
  std::string error;
  UniquePtr<X509_STORE> store = TrustFor(token, trustDir, &error);
  if (!store) {
    return Rejected(error);
  }
  // Takes the request's nonce and imprint; the signature check is added.
  UniquePtr<TS_VERIFY_CTX> ctx(TS_REQ_to_TS_VERIFY_CTX(request, nullptr));
  if (!ctx) {
    return Internal("out of memory");
  }
  TS_VERIFY_CTX_add_flags(ctx.get(), TS_VFY_SIGNATURE);
  // The context takes ownership of the store, so it is released here to avoid a double free.
  TS_VERIFY_CTX_set_store(ctx.get(), store.release());
  if (TS_RESP_verify_response(ctx.get(), response.get()) != 1) {
    return Rejected("the time-stamp response does not verify: " +
                    TakeOpenSslReason("verification failed"));
  }
  ERR_clear_error();
  // Copies the received bytes instead of encoding the parsed response again, since `der` is only a
  // view of the caller's buffer.
  return TimeStampOutcome{0, {}, std::string(der)};
}

}  // namespace qor::pkix
