#include "static_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "base/hex.h"
#include "handles.h"

namespace tsa {
namespace {

constexpr std::size_t kMaxFileBytes = 64 << 20;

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

struct FreeDeleter {
  void operator()(char* p) const noexcept { std::free(p); }
};

bool Inside(const std::string& root, const std::string& path) {
  std::unique_ptr<char, FreeDeleter> realRoot(realpath(root.c_str(), nullptr));
  std::unique_ptr<char, FreeDeleter> realPath(realpath(path.c_str(), nullptr));
  if (!realRoot || !realPath) {
    return false;
  }
  const std::string base = std::string(realRoot.get()) + "/";
  return std::string(realPath.get()).rfind(base, 0) == 0;
}

}  // namespace

std::optional<std::string> StaticPath(std::string_view root,
                                      std::string_view target) {
  target = target.substr(0, target.find_first_of("?#"));
  if (target.empty() || target.front() != '/') {
    return std::nullopt;
  }
  std::optional<std::string> decoded = PercentDecode(target.substr(1));
  if (!decoded || decoded->empty()) {
    return std::nullopt;
  }
  std::size_t start = 0;
  while (start <= decoded->size()) {
    std::size_t end = decoded->find('/', start);
    if (end == std::string::npos) {
      end = decoded->size();
    }
    const std::string_view segment =
        std::string_view(*decoded).substr(start, end - start);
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
  UniqueFd fd(open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat st {};
  if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      !Inside(root, *path)) {
    return Status(404);
  }
  if (static_cast<std::size_t>(st.st_size) > kMaxFileBytes) {
    return Status(500);
  }
  HttpResponse response;
  response.contentType = ContentTypeFor(*path);
  char chunk[16384];
  for (;;) {
    const ssize_t n = read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return Status(500);
    }
    if (n == 0) {
      break;
    }
    if (response.body.size() + static_cast<std::size_t>(n) > kMaxFileBytes) {
      return Status(500);
    }
    response.body.append(chunk, static_cast<std::size_t>(n));
  }
  return response;
}

}  // namespace tsa
