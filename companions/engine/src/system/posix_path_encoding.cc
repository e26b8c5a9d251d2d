#include "path_encoding.h"

#include <errno.h>
#include <iconv.h>

#include <algorithm>

namespace qor {
namespace {

class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (valid()) {
      iconv_close(cd_);
    }
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // False on an invalid or incomplete sequence.
  bool Convert(std::string_view in, std::string& out) {
    // CP949 needs at most three UTF-8 bytes per input byte; grow on E2BIG
    // anyway, a bounded number of times.
    out.resize(in.size() * 3 + 4);
    for (int attempt = 0; attempt < 4; ++attempt) {
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      char* src = const_cast<char*>(in.data());  // iconv's API is not const
      std::size_t srcLeft = in.size();
      char* dst = out.data();
      std::size_t dstLeft = out.size();
      const std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      if (r != static_cast<std::size_t>(-1)) {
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

 private:
  iconv_t cd_;
};

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80;
  });
}

}  // namespace

std::string AnsiPathToFileSystem(std::string_view path) {
  if (IsAscii(path)) {
    return std::string(path);
  }
  Iconv cd("UTF-8", "CP949");
  std::string out;
  if (cd.valid() && cd.Convert(path, out)) {
    return out;
  }
  return std::string(path);
}

std::string Utf8TextToAnsi(std::string_view text) {
  if (IsAscii(text)) {
    return std::string(text);
  }
  Iconv check("UTF-16LE", "UTF-8");
  std::string ignored;
  if (!check.valid() || !check.Convert(text, ignored)) {
    return std::string(text);
  }
  Iconv cd("CP949//TRANSLIT", "UTF-8");
  std::string out;
  if (cd.valid() && cd.Convert(text, out)) {
    return out;
  }
  return std::string(text);
}

}  // namespace qor
