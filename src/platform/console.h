// Where diagnostic lines go: the process's standard output unless the host
// chose another place.
#ifndef WENDREL_PLATFORM_CONSOLE_H_
#define WENDREL_PLATFORM_CONSOLE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace wendrel::platform {

enum class DiagnosticSink {
  kStandardOutput,
  kStandardError,
  kNone,
  kDescriptor
};

struct DiagnosticTarget {
  DiagnosticSink sink = DiagnosticSink::kStandardOutput;
  // kDescriptor: a file descriptor on Linux, a HANDLE value on Windows. The
  // host keeps it open for as long as the library may write.
  intptr_t descriptor = -1;
};

// The largest descriptor value "fd:N" may name: int on Linux, a HANDLE's
// range on Windows.
extern const intptr_t kLargestDescriptor;

// The host's choice of target, from the environment variable
// WENDRELPYX_DIAGNOSTICS, as UTF-8; empty when unset.
std::string DiagnosticSetting();

// Writes the bytes to the target as they are, retrying short writes.
// Whether anybody reads them does not matter.
void WriteDiagnosticBytes(DiagnosticTarget target,
                          std::string_view bytes) noexcept;
// The same for UTF-8 text: on Linux the same bytes; on Windows UTF-16 when
// the target is a console, else the UTF-8 bytes.
void WriteWideDiagnosticBytes(DiagnosticTarget target,
                              std::string_view utf8) noexcept;

}  // namespace wendrel::platform

#endif  // WENDREL_PLATFORM_CONSOLE_H_
