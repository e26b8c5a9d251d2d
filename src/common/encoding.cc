/*
 * Wraps the platform's code page conversions and formats text into fixed buffers, turning failures
 * into an empty text, a refusal or -1.
 */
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

ExactConversion Utf8ToAnsiExact(std::string_view text, std::string* out) {
  // ASCII is answered before the platform is asked, so it needs no converter.
  if (IsAscii(text)) {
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
  // vsnprintf returns the full length without the terminator: with capacity 8, a result of 7 fits,
  // but 8 has already been cut.
  if (written < 0 || static_cast<size_t>(written) >= capacity) {
    buffer[0] = '\0';
    return -1;
  }
  return written;
}

}  // namespace wendrel
