#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "platform/console.h"

namespace wendrel::platform {

const intptr_t kLargestDescriptor = std::numeric_limits<int>::max();

std::string DiagnosticSetting() {
  const char* value = std::getenv("WENDRELPYX_DIAGNOSTICS");
  return value != nullptr ? std::string(value) : std::string();
}

void WriteDiagnosticBytes(DiagnosticTarget target,
                          std::string_view bytes) noexcept {
  int fd = STDOUT_FILENO;
  switch (target.sink) {
    case DiagnosticSink::kStandardOutput:
      break;
    case DiagnosticSink::kStandardError:
      fd = STDERR_FILENO;
      break;
    case DiagnosticSink::kNone:
      return;
    case DiagnosticSink::kDescriptor:
      fd = static_cast<int>(target.descriptor);
      break;
  }
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = write(fd, data, left);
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

void WriteWideDiagnosticBytes(DiagnosticTarget target,
                              std::string_view utf8) noexcept {
  WriteDiagnosticBytes(target, utf8);
}

}  // namespace wendrel::platform
