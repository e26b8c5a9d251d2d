// Static files for GET requests: certificates and revocation lists that
// validation tests publish over loopback HTTP.
#ifndef TSA_SERVER_STATIC_FILES_H_
#define TSA_SERVER_STATIC_FILES_H_

#include <optional>
#include <string>
#include <string_view>

#include "http_message.h"

namespace tsa {

// The path below `root` that a request target names, after percent
// decoding and without query or fragment. Nullopt for targets that could
// leave the folder or name hidden files: "." and ".." segments, empty
// segments, segments starting with ".", NUL or backslash bytes.
std::optional<std::string> StaticPath(std::string_view root,
                                      std::string_view target);

HttpResponse ServeStatic(const std::string& root, const HttpRequest& request);

}  // namespace tsa

#endif  // TSA_SERVER_STATIC_FILES_H_
