// An iconv conversion descriptor, closed when its holder goes (POSIX only).
#ifndef WENDREL_BASE_ICONV_HANDLE_H_
#define WENDREL_BASE_ICONV_HANDLE_H_

#include <iconv.h>

#include <cstddef>

namespace wendrel::base {

class IconvHandle {
 public:
  // iconv_open(to, from); is_open() tells whether the pair is known.
  IconvHandle(const char* to, const char* from) noexcept
      : cd_(iconv_open(to, from)) {}
  ~IconvHandle() {
    if (is_open()) {
      iconv_close(cd_);
    }
  }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;

  bool is_open() const noexcept {
    return cd_ != reinterpret_cast<iconv_t>(-1);
  }
  iconv_t get() const noexcept { return cd_; }

  // Back to the initial shift state, for a new text.
  void Reset() noexcept { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

  // One step of iconv over [*in, *in + *inLeft) into [*out, *out +
  // *outLeft), as iconv(3) counts it: (size_t)-1 with errno on a stop.
  // iconv's input pointer is not const, but nothing is written through it.
  std::size_t Step(const char** in, std::size_t* inLeft, char** out,
                   std::size_t* outLeft) noexcept {
    char* src = const_cast<char*>(*in);
    const std::size_t r = iconv(cd_, &src, inLeft, out, outLeft);
    *in = src;
    return r;
  }

 private:
  iconv_t cd_;
};

}  // namespace wendrel::base

#endif  // WENDREL_BASE_ICONV_HANDLE_H_
