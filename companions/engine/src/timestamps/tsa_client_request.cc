// Building time-stamp requests: digest names, the server URL, the request.
#include <curl/curl.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "core/ossl_ptr.h"
#include "network/curl_handles.h"
#include "timestamps/tsa_client.h"

namespace qor::pkix {
namespace {

// The cast to unsigned char matters: toupper is undefined for the negative values a plain char may
// hold.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// Parses a decimal port from 1 to 65535; 0 for an empty text or "0" (no
// port), -1 for anything that is not a port.
long ParsePort(std::string_view text) {
  if (text.empty()) {
    return 0;
  }
  // Five digits at most, so stol below cannot overflow or throw. "65536" passes this test and is
  // refused by the final comparison; "00080" gives 80; a sign or a space gives -1.
  if (text.size() > 5 || !std::all_of(text.begin(), text.end(), [](char c) {
        return c >= '0' && c <= '9';
      })) {
    return -1;
  }
  const long port = std::stol(std::string(text));
  return port <= 65535 ? port : -1;
}

}  // namespace

const EVP_MD* TimeStampDigest(std::string_view name) {
  std::string key = Upper(name);
  // Dropping hyphens after the change to upper case lets "sha-256" and "SHA256" meet the same key
  // below.
  key.erase(std::remove(key.begin(), key.end(), '-'), key.end());
  if (key.empty() || key == "SHA256") {
    return EVP_sha256();
  }
  if (key == "SHA1") {
    return EVP_sha1();
  }
  if (key == "SHA384") {
    return EVP_sha384();
  }
  if (key == "SHA512") {
    return EVP_sha512();
  }
  return nullptr;
}

std::optional<std::string> TimeStampUrl(std::string_view url,
                                        std::string_view port) {
  const long portNumber = ParsePort(port);
  // An embedded NUL would end the text early at c_str(), and curl would then parse a shorter URL
  // than the caller gave.
  if (url.empty() || portNumber < 0 ||
      url.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  std::string text(url);
  if (text.find("://") == std::string::npos) {
    text = "http://" + text;
  }
  if (!EnsureCurl()) {
    return std::nullopt;
  }
  UniquePtr<CURLU> parsed(curl_url());
  if (!parsed ||
      curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  char* part = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &part, 0) != CURLUE_OK) {
    return std::nullopt;
  }
  // curl hands out an allocated string; the temporary CurlText owns it until the copy into
  // `scheme` is made.
  const std::string scheme = CurlText(part).get();
  if (scheme != "http" && scheme != "https") {
    return std::nullopt;
  }
  part = nullptr;
  const CURLUcode hasPort =
      curl_url_get(parsed.get(), CURLUPART_PORT, &part, 0);
  CurlText existing(part);
  if (hasPort == CURLUE_NO_PORT && portNumber > 0) {
    const std::string portText = std::to_string(portNumber);
    if (curl_url_set(parsed.get(), CURLUPART_PORT, portText.c_str(), 0) !=
        CURLUE_OK) {
      return std::nullopt;
    }
  } else if (hasPort != CURLUE_OK && hasPort != CURLUE_NO_PORT) {
    return std::nullopt;
  }
  part = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_URL, &part, 0) != CURLUE_OK) {
    return std::nullopt;
  }
  return std::string(CurlText(part).get());
}

UniquePtr<TS_REQ> BuildTimeStampRequest(std::string_view text,
                                        const EVP_MD* md) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestSize = 0;
  // Only this digest goes into the request, so the text itself is not sent to the server.
  if (md == nullptr || EVP_Digest(text.data(), text.size(), digest, &digestSize,
                                  md, nullptr) != 1) {
    return nullptr;
  }
  UniquePtr<TS_REQ> request(TS_REQ_new());
  UniquePtr<TS_MSG_IMPRINT> imprint(TS_MSG_IMPRINT_new());
  UniquePtr<X509_ALGOR> algorithm(X509_ALGOR_new());
  if (!request || !imprint || !algorithm) {
    return nullptr;
  }
  X509_ALGOR_set_md(algorithm.get(), md);
  // A 64-bit nonce, never zero, so that a replayed answer is recognised.
  unsigned char nonceBytes[8] = {};
  // Draws again only when all eight bytes are zero. A failing random generator ends the build
  // instead of leaving a predictable nonce.
  do {
    if (RAND_bytes(nonceBytes, sizeof nonceBytes) != 1) {
      return nullptr;
    }
  } while (std::all_of(std::begin(nonceBytes), std::end(nonceBytes),
                       [](unsigned char b) { return b == 0; }));
  // The bytes are read as a big-endian number, so leading zero bytes just give a smaller nonce:
  // seven zeros and a 5 make 5.
  UniquePtr<BIGNUM> nonceNumber(
      BN_bin2bn(nonceBytes, sizeof nonceBytes, nullptr));
  UniquePtr<ASN1_INTEGER> nonce(
      nonceNumber ? BN_to_ASN1_INTEGER(nonceNumber.get(), nullptr) : nullptr);
  // The OpenSSL setters copy what they are given, so the local objects keep their owners and are
  // freed on return. For the same reason the imprint must have its algorithm and digest before it
  // is set in the request. A failed nonce conversion is also caught here.
  if (!nonce || TS_REQ_set_version(request.get(), 1) != 1 ||
      TS_MSG_IMPRINT_set_algo(imprint.get(), algorithm.get()) != 1 ||
      TS_MSG_IMPRINT_set_msg(imprint.get(), digest,
                             static_cast<int>(digestSize)) != 1 ||
      TS_REQ_set_msg_imprint(request.get(), imprint.get()) != 1 ||
      TS_REQ_set_nonce(request.get(), nonce.get()) != 1 ||
      TS_REQ_set_cert_req(request.get(), 1) != 1) {
    return nullptr;
  }
  return request;
}

}  // namespace qor::pkix
