#include "system/path_encoding.h"

#include <errno.h>

#include "base/ascii.h"
#include "base/iconv_handle.h"

namespace qor {
namespace {

using wendrel::base::IconvHandle;
using wendrel::base::IsAscii;

// The whole of `in` converted, or false on an invalid or incomplete
// sequence. CP949 needs at most three UTF-8 bytes per input byte; the
// output grows on E2BIG anyway, a bounded number of times.
bool Convert(IconvHandle& cd, std::string_view in,
             std::string& out) {
  out.resize(in.size() * 3 + 4);
  for (int attempt = 0; attempt < 4; ++attempt) {
    cd.Reset();
    const char* src = in.data();
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    if (cd.Step(&src, &srcLeft, &dst, &dstLeft) !=
        static_cast<std::size_t>(-1)) {
      out.resize(out.size() - dstLeft);
      return true;
    }
    if (errno != E2BIG) {
      return false;
    }
    out.resize(out.size() * 2);
  }
  return false;
}

}  // namespace

std::string AnsiPathToFileSystem(std::string_view path) {
  if (IsAscii(path)) {
    return std::string(path);
  }
  IconvHandle cd("UTF-8", "CP949");
  std::string out;
  if (cd.is_open() && Convert(cd, path, out)) {
    return out;
  }
  return std::string(path);
}

std::string Utf8TextToAnsi(std::string_view text) {
  if (IsAscii(text)) {
    return std::string(text);
  }
  IconvHandle check("UTF-16LE", "UTF-8");
  std::string ignored;
  if (!check.is_open() || !Convert(check, text, ignored)) {
    return std::string(text);
  }
  IconvHandle cd("CP949//TRANSLIT", "UTF-8");
  std::string out;
  if (cd.is_open() && Convert(cd, text, out)) {
    return out;
  }
  return std::string(text);
}

}  // namespace qor
