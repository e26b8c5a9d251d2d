#include "common/encoding.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/cp949.h"

namespace wendrel {

// The ANSI code page is CP949, and the conversions make the replacements
// the system's own calls make.
std::string AnsiToUtf8(std::string_view text) {
  std::string out;
  base::Cp949ToUtf8(text, base::FromCp949::kSystemDefault, &out);
  return out;
}

std::string Utf8ToAnsi(std::string_view text) {
  std::string out;
  base::Utf8ToCp949(text, base::ToCp949::kSystemDefault, &out);
  return out;
}

ExactConversion Utf8ToAnsiExact(std::string_view text, std::string* out) {
  if (IsAscii(text)) {
    return ExactConversion::kUnchanged;
  }
  return base::Utf8ToCp949(text, base::ToCp949::kRefuse, out)
             ? ExactConversion::kConverted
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
