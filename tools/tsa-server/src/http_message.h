// HTTP/1.1 request parsing and response text for the server.
#ifndef TSA_SERVER_HTTP_MESSAGE_H_
#define TSA_SERVER_HTTP_MESSAGE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tsa {

inline constexpr std::size_t kMaxHeaderBytes = 16 * 1024;
inline constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

struct HttpRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name, compared without regard to case.
  std::optional<std::string_view> Header(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::string contentType;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

enum class ParseState { kIncomplete, kComplete, kBad, kTooLarge };

// Parses `bytes` read so far. kComplete fills `request`; kIncomplete wants
// more bytes.
ParseState ParseRequest(std::string_view bytes, HttpRequest* request);

// The whole response, with Content-Length and "Connection: close".
std::string FormatResponse(const HttpResponse& response, bool headOnly);

// True when the Basic credentials of `request` are exactly `user` and
// `password`. The comparison takes the same time wherever they differ.
bool BasicAuthMatches(const HttpRequest& request, std::string_view user,
                      std::string_view password);

}  // namespace tsa

#endif  // TSA_SERVER_HTTP_MESSAGE_H_
