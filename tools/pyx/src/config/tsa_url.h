// The port of a TSA server: the one its URL names, else the scheme's usual
// one, so "--url http://host:8080/" needs no "--port 8080" beside it.
#ifndef PYX_TSA_URL_H_
#define PYX_TSA_URL_H_

#include <optional>
#include <string>

namespace pyx {

// The port written in `url` ("http://host:8080/path" gives "8080"), or
// nothing when it names none. A usage Failure when the text after the
// host's colon is not a port from 1 to 65535.
std::optional<std::string> PortOfUrl(const std::string& url);

// The port to store for `url`: --port when given (refused when the URL
// names another), else the URL's, else 80 for http and 443 for https (also
// for a URL without a scheme, which the Engine reads as http).
std::string TsaPort(const std::string& url,
                    const std::optional<std::string>& portOption);

}  // namespace pyx

#endif  // PYX_TSA_URL_H_
