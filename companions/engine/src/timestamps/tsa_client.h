// RFC 3161 time-stamp client: builds a TimeStampReq for a text, posts it to a
// time-stamp authority and checks the TimeStampResp it gets back.
#ifndef QOR_ENGINE_TSA_CLIENT_H_
#define QOR_ENGINE_TSA_CLIENT_H_

#include <openssl/evp.h>
#include <openssl/ts.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ossl_ptr.h"
#include "network/http_client.h"

namespace qor::pkix {

// The server cannot be reached, or answers with an HTTP failure.
inline constexpr uint32_t kTsaUnreachable = 0x15FF1100;
// The request cannot be built: empty text, unknown hash, unusable URL or port.
inline constexpr uint32_t kTsaRequestInvalid = 0x15FF1200;
// The response is refused: not granted, wrong nonce or imprint, bad signature.
inline constexpr uint32_t kTsaResponseRejected = 0x15FF1300;
inline constexpr uint32_t kTsaInternal = 0x15FF1400;

struct TimeStampQuery {
  std::string_view plainText;
  std::string_view url;
  std::string_view port;
  std::string_view user;
  std::string_view password;
  std::string_view hashAlgo;
  // Folder of trusted roots for the TSA certificate; empty: the signature
  // is checked with the TSA certificate in the response, trusted as it is.
  std::string trustDir;
};

struct TimeStampOutcome {
  // 0 on success, else one of the numbers above.
  uint32_t code = 0;
  std::string message;
  // The DER TimeStampResp exactly as the server sent it.
  std::string response;
};

// SHA1, SHA256, SHA384 or SHA512, in any letter case and also with a hyphen
// ("SHA-256"); SHA256 when `name` is empty. Null for anything else.
const EVP_MD* TimeStampDigest(std::string_view name);

// The URL to post to: `url` (http:// assumed when it names no scheme) with
// `port` as its port, unless `url` already names a port or `port` is empty
// or "0". Nullopt when the URL is unusable, its scheme is not http or
// https, or `port` is not a number from 1 to 65535.
std::optional<std::string> TimeStampUrl(std::string_view url,
                                        std::string_view port);

// A TimeStampReq with a random 64-bit nonce and certReq set.
UniquePtr<TS_REQ> BuildTimeStampRequest(std::string_view text,
                                        const EVP_MD* md);

// Checks a response to `request`: status granted (or granted with
// modifications), the request's nonce and imprint, and the TSA's signature.
TimeStampOutcome CheckTimeStampResponse(TS_REQ* request, std::string_view der,
                                        const std::string& trustDir);

TimeStampOutcome RequestTimeStamp(const TimeStampQuery& query,
                                  const HttpSettings& settings);

}  // namespace qor::pkix

#endif  // QOR_ENGINE_TSA_CLIENT_H_
