// A POSIX path is the caller's bytes, whatever the charset settings say.
#include "platform/path_text.h"

namespace wendrel::platform {

bool PathFromCaller(std::string_view bytes, bool /*ansi*/, std::string* out) {
  out->assign(bytes);
  return true;
}

std::string PathForCaller(std::string_view path, bool /*ansi*/) {
  return std::string(path);
}

}  // namespace wendrel::platform
