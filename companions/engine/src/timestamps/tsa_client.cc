/*
 * Turns a query into a checked time-stamp in one pass: the inputs are validated, the request is
 * built and DER-encoded, posted, and the HTTP body goes to CheckTimeStampResponse. Each failed
 * step returns at once with a code, a message and an empty response, so nothing is sent before
 * text, hash and URL are accepted. The TS_REQ is kept until the end because the answer is compared
 * with its nonce and imprint.
 */
#include "timestamps/tsa_client.h"

#include <openssl/err.h>

#include <string>

#include "core/ossl_ptr.h"

namespace qor::pkix {
namespace {

// TimeStampResp messages are a few kilobytes; the cap only stops a server
// that streams without end.
constexpr std::size_t kMaxResponseBytes = 1 << 20;

TimeStampOutcome Outcome(uint32_t code, std::string message) {
  return TimeStampOutcome{code, std::move(message), {}};
}

}  // namespace

TimeStampOutcome RequestTimeStamp(const TimeStampQuery& query,
                                  const HttpSettings& settings) {
  if (query.plainText.empty()) {
    return Outcome(kTsaRequestInvalid, "the text to time-stamp is empty");
  }
  const EVP_MD* md = TimeStampDigest(query.hashAlgo);
  if (md == nullptr) {
    return Outcome(kTsaRequestInvalid,
                   "unknown hash algorithm \"" +
                       std::string(query.hashAlgo.substr(0, 32)) + "\"");
  }
  const std::optional<std::string> url = TimeStampUrl(query.url, query.port);
  if (!url) {
    return Outcome(kTsaRequestInvalid,
                   "unusable TSA address " + RedactUrl(query.url) +
                       " with port \"" + std::string(query.port.substr(0, 16)) +
                       "\"");
  }
  UniquePtr<TS_REQ> request = BuildTimeStampRequest(query.plainText, md);
  unsigned char* der = nullptr;
  // With a null `der`, OpenSSL allocates the buffer, which is freed once copied. A request that
  // could not be built counts as size -1 and shares the encoding failure's branch.
  const int size = request ? i2d_TS_REQ(request.get(), &der) : -1;
  if (size <= 0) {
    ERR_clear_error();
    return Outcome(kTsaInternal, "the time-stamp request cannot be encoded");
  }
  const std::string body(reinterpret_cast<char*>(der),
                         static_cast<std::size_t>(size));
  OPENSSL_free(der);

  HttpSettings limits = settings;
  limits.maxBytes = kMaxResponseBytes;
  const HttpCredentials credentials{query.user, query.password};
  // A user name without a password, or the reverse, sends no credentials at all.
  const bool withCredentials = !query.user.empty() && !query.password.empty();
  const HttpResult http =
      HttpPost(*url, body, "application/timestamp-query",
               withCredentials ? &credentials : nullptr, limits);
  if (!http.completed) {
    return Outcome(kTsaUnreachable, "the TSA " + RedactUrl(*url) +
                                        " cannot be reached: " + http.error);
  }
  if (http.status != 200) {
    return Outcome(kTsaUnreachable, "the TSA " + RedactUrl(*url) +
                                        " answered HTTP status " +
                                        std::to_string(http.status));
  }
  return CheckTimeStampResponse(request.get(), http.body, query.trustDir);
}

}  // namespace qor::pkix
