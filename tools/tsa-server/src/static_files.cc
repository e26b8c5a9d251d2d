/*
 * Maps a request target to a file below the root and answers with its bytes, or with a short
 * plain-text status body. StaticPath cuts, decodes and checks the target purely as text;
 * ReadServedFile then checks what is on disk. Both steps are needed, since a name that passes the
 * first can still lead through a link.
 */
#include "static_files.h"

#include "base/hex.h"
#include "served_file.h"

namespace tsa {
namespace {

constexpr std::size_t kMaxFileBytes = 64 << 20;

// Decodes once only: "%2541" becomes "%41" and stays so. A percent sign without two hex digits
// after it makes the whole text invalid.
std::optional<std::string> PercentDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) {
      return std::nullopt;
    }
    const int hi = wendrel::base::HexDigitValue(text[i + 1]);
    const int lo = wendrel::base::HexDigitValue(text[i + 2]);
    if (hi < 0 || lo < 0) {
      return std::nullopt;
    }
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

std::string ContentTypeFor(std::string_view path) {
  auto endsWith = [&](std::string_view suffix) {
    return path.size() >= suffix.size() &&
           path.substr(path.size() - suffix.size()) == suffix;
  };
  if (endsWith(".crl")) {
    return "application/pkix-crl";
  }
  if (endsWith(".cer") || endsWith(".crt") || endsWith(".der")) {
    return "application/pkix-cert";
  }
  if (endsWith(".p7c")) {
    return "application/pkcs7-mime";
  }
  if (endsWith(".pem") || endsWith(".txt")) {
    return "text/plain";
  }
  return "application/octet-stream";
}

HttpResponse Status(int status) {
  HttpResponse response;
  response.status = status;
  response.contentType = "text/plain";
  response.body = std::to_string(status) + "\n";
  return response;
}

}  // namespace

std::optional<std::string> StaticPath(std::string_view root,
                                      std::string_view target) {
  // Cut before decoding, so an encoded "%3F" stays part of the file name.
  target = target.substr(0, target.find_first_of("?#"));
  if (target.empty() || target.front() != '/') {
    return std::nullopt;
  }
  std::optional<std::string> decoded = PercentDecode(target.substr(1));
  if (!decoded || decoded->empty()) {
    return std::nullopt;
  }
  std::size_t start = 0;
  // Runs on the decoded text, so "%2e%2e" is seen as "..". The <= gives a trailing slash one last,
  // empty segment: "a/" has size 2, start reaches 2, and the target is refused.
  while (start <= decoded->size()) {
    std::size_t end = decoded->find('/', start);
    if (end == std::string::npos) {
      end = decoded->size();
    }
    const std::string_view segment =
        std::string_view(*decoded).substr(start, end - start);
    // The length 2 is spelled out because the literal begins with a NUL.
    if (segment.empty() || segment.front() == '.' ||
        segment.find_first_of(std::string_view("\0\\", 2)) !=
            std::string_view::npos) {
      return std::nullopt;
    }
    start = end + 1;
  }
  std::string base(root);
  if (base.empty() || base.back() != '/') {
    base.push_back('/');
  }
  return base + *decoded;
}

HttpResponse ServeStatic(const std::string& root, const HttpRequest& request) {
  const std::optional<std::string> path = StaticPath(root, request.target);
  if (!path) {
    return Status(404);
  }
  HttpResponse response;
  const int status = ReadServedFile(root, *path, kMaxFileBytes, &response.body);
  if (status != 200) {
    // A new response drops any bytes that a failed read left in the body.
    return Status(status);
  }
  response.contentType = ContentTypeFor(*path);
  return response;
}

}  // namespace tsa
