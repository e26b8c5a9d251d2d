/*
 * Puts bytes on the standard output descriptor without a buffer of its own, carrying on after
 * short writes and interrupted calls and dropping the rest on other errors.
 */
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"

namespace wendrel::platform {

void WriteStandardOutput(std::string_view bytes) noexcept {
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = write(STDOUT_FILENO, data, left);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    data += written;
    left -= static_cast<size_t>(written);
  }
}

void WriteWideStandardOutput(std::string_view utf8) noexcept {
  WriteStandardOutput(utf8);
}

}  // namespace wendrel::platform
