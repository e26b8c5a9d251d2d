/*
 * Turns received bytes into an HttpRequest, writes an HttpResponse as text and checks Basic
 * credentials. ParseRequest keeps nothing between calls: the caller appends data to its buffer and
 * parses it again from the start until the result is no longer kIncomplete. Size limits are tested
 * as early as the data allows, so that a caller can stop buffering. Header is the common lookup,
 * used for the framing fields here and for Authorization in BasicAuthMatches.
 */
#include "http_message.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>

#include "base/ascii.h"
#include "base/base64.h"
#include "base/wipe.h"

namespace tsa {
namespace {

using wendrel::base::EqualsIgnoringCase;

// Returns a view into the same storage and copies nothing. A carriage return is dropped at the end
// only.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 411:
      return "Length Required";
    case 413:
      return "Content Too Large";
    case 415:
      return "Unsupported Media Type";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    // A status without an entry still gets a phrase, so the status line stays complete.
    default:
      return "Status";
  }
}

// Credentials are short: anything longer is refused before it is read.
std::optional<std::string> DecodeBase64(std::string_view text) {
  // 4096 characters of Base64 stand for at most 3072 bytes.
  if (text.empty() || text.size() > 4096) {
    return std::nullopt;
  }
  return wendrel::base::Base64Decode(text);
}

}  // namespace

// The view points into `headers`, so it is valid only while the request lives and its headers are
// unchanged.
std::optional<std::string_view> HttpRequest::Header(
    std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoringCase(key, name)) {
      return std::string_view(value);
    }
  }
  return std::nullopt;
}

ParseState ParseRequest(std::string_view bytes, HttpRequest* request) {
  const std::size_t end = bytes.find("\r\n\r\n");
  if (end == std::string_view::npos) {
    // With no blank line yet, the limit keeps a client from growing the buffer with endless
    // headers.
    return bytes.size() > kMaxHeaderBytes ? ParseState::kTooLarge
                                          : ParseState::kIncomplete;
  }
  // Tested again because one read can bring both the excess and the blank line.
  if (end > kMaxHeaderBytes) {
    return ParseState::kTooLarge;
  }
  // Filled on the side, so `*request` stays untouched unless the result is kComplete.
  HttpRequest parsed;
  std::string_view head = bytes.substr(0, end);
  std::size_t lineEnd = head.find("\r\n");
  const std::string_view requestLine = head.substr(0, lineEnd);
  const std::size_t sp1 = requestLine.find(' ');
  // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from 4. An
  // empty method or target is refused, and so is a target with a space, since the rest would not
  // start with "HTTP/1.".
  const std::size_t sp2 =
      sp1 == std::string_view::npos ? sp1 : requestLine.find(' ', sp1 + 1);
  if (sp1 == std::string_view::npos || sp2 == std::string_view::npos ||
      sp1 == 0 || sp2 == sp1 + 1 ||
      requestLine.substr(sp2 + 1).rfind("HTTP/1.", 0) != 0) {
    return ParseState::kBad;
  }
  parsed.method = std::string(requestLine.substr(0, sp1));
  parsed.target = std::string(requestLine.substr(sp1 + 1, sp2 - sp1 - 1));
  // `lineEnd` counts from the start of `head`, so each pass first drops the finished line and its
  // two end bytes. The last header has no line end left; npos then takes the whole rest and ends
  // the loop.
  while (lineEnd != std::string_view::npos) {
    head.remove_prefix(lineEnd + 2);
    lineEnd = head.find("\r\n");
    const std::string_view line = head.substr(0, lineEnd);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) {
      return ParseState::kBad;
    }
    parsed.headers.emplace_back(std::string(line.substr(0, colon)),
                                std::string(Trim(line.substr(colon + 1))));
  }
  if (parsed.Header("Transfer-Encoding")) {
    return ParseState::kBad;  // callers send a length; chunked bodies are not
                              // taken
  }
  std::size_t length = 0;
  if (std::optional<std::string_view> text = parsed.Header("Content-Length")) {
    // Nine digits at most, so the value fits an unsigned long and std::stoul cannot throw.
    if (text->empty() || text->size() > 9 ||
        !std::all_of(text->begin(), text->end(),
                     [](char c) { return c >= '0' && c <= '9'; })) {
      return ParseState::kBad;
    }
    length = std::stoul(std::string(*text));
  }
  // Judged by the announced length, before the body has arrived.
  if (length > kMaxBodyBytes) {
    return ParseState::kTooLarge;
  }
  const std::string_view rest = bytes.substr(end + 4);
  if (rest.size() < length) {
    return ParseState::kIncomplete;
  }
  // Bytes beyond the announced length are not part of the body.
  parsed.body = std::string(rest.substr(0, length));
  *request = std::move(parsed);
  return ParseState::kComplete;
}

std::string FormatResponse(const HttpResponse& response, bool headOnly) {
  std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " +
                    Reason(response.status) + "\r\n";
  if (!response.contentType.empty()) {
    out += "Content-Type: " + response.contentType + "\r\n";
  }
  for (const auto& [key, value] : response.headers) {
    out += key + ": " + value + "\r\n";
  }
  // With `headOnly` this is still the size of the full body, as a HEAD answer describes what GET
  // would send.
  out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  if (!headOnly) {
    out += response.body;
  }
  return out;
}

bool BasicAuthMatches(const HttpRequest& request, std::string_view user,
                      std::string_view password) {
  const std::optional<std::string_view> header =
      request.Header("Authorization");
  if (!header) {
    return false;
  }
  std::string_view value = Trim(*header);
  const std::size_t space = value.find(' ');
  if (space == std::string_view::npos ||
      !EqualsIgnoringCase(value.substr(0, space), "Basic")) {
    return false;
  }
  std::optional<std::string> decoded =
      DecodeBase64(Trim(value.substr(space + 1)));
  if (!decoded) {
    return false;
  }
  std::string expected;
  // Reserving the full size keeps the appends from moving the string, which would leave a copy of
  // the password in freed memory that the wipe below does not reach.
  expected.reserve(user.size() + 1 + password.size());
  expected.append(user).append(":").append(password);
  // The sizes must be compared first: CRYPTO_memcmp reads the same number of bytes from both
  // buffers.
  const bool match =
      decoded->size() == expected.size() &&
      CRYPTO_memcmp(decoded->data(), expected.data(), expected.size()) == 0;
  // Both strings hold the password in clear and are wiped before their memory is released; `match`
  // is already computed by then.
  wendrel::base::WipeBytes(decoded->data(), decoded->size());
  wendrel::base::WipeBytes(expected.data(), expected.size());
  return match;
}

}  // namespace tsa
