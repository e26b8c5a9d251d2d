/*
 * Works out the port for a TSA server from its URL and an optional --port value. TsaPort asks
 * PortOfUrl first, so a bad port in the URL is reported even when --port is given, and falls back
 * on the scheme when neither names one.
 */
#include "config/tsa_url.h"

#include <string_view>

#include "cli/failure.h"

namespace pyx {
namespace {

// Refusing a leading zero also rules out 0, and five digits at most keep n from overflowing.
bool IsPort(std::string_view text) {
  if (text.empty() || text.size() > 5 || text[0] == '0') {
    return false;
  }
  long n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
    n = n * 10 + (c - '0');
  }
  return n <= 65535;
}

// The "host[:port]" part of the URL, after any scheme and user.
std::string_view Authority(std::string_view url) {
  if (const std::size_t scheme = url.find("://");
      scheme != std::string_view::npos) {
    url.remove_prefix(scheme + 3);
  }
  url = url.substr(0, url.find_first_of("/?#"));
  if (const std::size_t at = url.rfind('@'); at != std::string_view::npos) {
    url.remove_prefix(at + 1);
  }
  return url;
}

}  // namespace

std::optional<std::string> PortOfUrl(const std::string& url) {
  std::string_view host = Authority(url);
  if (!host.empty() && host[0] == '[') {  // [IPv6]:port
    const std::size_t close = host.find(']');
    // Skips the colons inside the brackets: "[::1]:8080" leaves ":8080", and "[::1]" leaves
    // nothing.
    host.remove_prefix(close == std::string_view::npos ? host.size()
                                                       : close + 1);
  }
  const std::size_t colon = host.rfind(':');
  if (colon == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view port = host.substr(colon + 1);
  if (port.empty()) {
    return std::nullopt;
  }
  if (!IsPort(port)) {
    UsageError("the URL " + url + " names the port \"" + std::string(port) +
               "\", which is not a port from 1 to 65535");
  }
  return std::string(port);
}

std::string TsaPort(const std::string& url,
                    const std::optional<std::string>& portOption) {
  const std::optional<std::string> inUrl = PortOfUrl(url);
  if (portOption) {
    if (!IsPort(*portOption)) {
      UsageError("--port takes a port from 1 to 65535, not \"" + *portOption +
                 "\"");
    }
    // Comparing as text is enough, since IsPort allows no leading zeros.
    if (inUrl && *inUrl != *portOption) {
      UsageError("the URL names port " + *inUrl + " and --port says " +
                 *portOption + "; give one");
    }
    return *portOption;
  }
  if (inUrl) {
    return *inUrl;
  }
  return url.rfind("https://", 0) == 0 || url.rfind("HTTPS://", 0) == 0 ? "443"
                                                                        : "80";
}

}  // namespace pyx
