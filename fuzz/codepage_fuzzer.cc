// The code page conversions over any bytes: UTF-8 out of AnsiToUtf8 is
// always well-formed, and CP949 text that Utf8ToAnsi produced survives a
// trip through UTF-8 and back unchanged, replacements included.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/encoding.h"
#include "config/utf8.h"
#include "fuzz_check.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string utf8 = wendrel::AnsiToUtf8(text);
  FUZZ_CHECK(wendrel::IsValidUtf8(utf8));

  const std::string ansi = wendrel::Utf8ToAnsi(text);
  const std::string again = wendrel::AnsiToUtf8(ansi);
  FUZZ_CHECK(wendrel::IsValidUtf8(again));
  FUZZ_CHECK(wendrel::Utf8ToAnsi(again) == ansi);
  return 0;
}
