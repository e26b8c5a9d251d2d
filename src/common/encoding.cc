#include "common/encoding.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/codepage.h"

namespace wendrel {

std::string AnsiToUtf8(std::string_view text) {
  std::string out;
  if (!platform::AnsiToUtf8(text, &out)) {
    out.clear();
  }
  return out;
}

std::string Utf8ToAnsi(std::string_view text) {
  std::string out;
  if (!platform::Utf8ToAnsi(text, &out)) {
    out.clear();
  }
  return out;
}

bool IsAsciiText(std::string_view text) {
  const char* p = text.data();
  size_t n = text.size();
  // Eight bytes at a time: the texts that pass here can be a gigabyte.
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if ((word & 0x8080808080808080ULL) != 0) {
      return false;
    }
  }
  for (; n > 0; ++p, --n) {
    if ((static_cast<unsigned char>(*p) & 0x80) != 0) {
      return false;
    }
  }
  return true;
}

ExactConversion Utf8ToAnsiExact(std::string_view text, std::string* out) {
  if (IsAsciiText(text)) {
    return ExactConversion::kUnchanged;
  }
  return platform::Utf8ToAnsiExact(text, out) ? ExactConversion::kConverted
                                              : ExactConversion::kRefused;
}

int FormatWide(char* buffer, size_t capacity, const char* format, ...) {
  if (buffer == nullptr || capacity == 0) {
    return -1;
  }
  va_list args;
  va_start(args, format);
  int written = std::vsnprintf(buffer, capacity, format, args);
  va_end(args);
  if (written < 0 || static_cast<size_t>(written) >= capacity) {
    buffer[0] = '\0';
    return -1;
  }
  return written;
}

}  // namespace wendrel
