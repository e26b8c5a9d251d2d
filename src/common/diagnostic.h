// Diagnostic lines: on the process's standard output unless the host chose
// another place with WENDRELPYX_DIAGNOSTICS.
#ifndef WENDREL_COMMON_DIAGNOSTIC_H_
#define WENDREL_COMMON_DIAGNOSTIC_H_

#include <string_view>

#include "platform/console.h"

namespace wendrel {

// The target a setting names: "stdout", "stderr", "none" or "fd:N" (N a
// decimal descriptor, or HANDLE value on Windows). Anything else, the empty
// text included, is standard output, where the lines always went.
platform::DiagnosticTarget ParseDiagnosticTarget(std::string_view setting);
// Reads the setting again; Initialize calls it first, so that a host may
// change its choice between Destroy and the next Initialize.
void ChooseDiagnosticTarget();

// Writes label, text and a line feed as one write.
void WriteDiagnostic(std::string_view label, std::string_view text);
// The same line, UTF-8, on the wide output (the loader's lines).
void WriteWideDiagnostic(std::string_view label, std::string_view text);
// The line of an export whose Engine operation failed: its label (ending in
// " : "), the whole answer text (nothing when there was no answer), "\n".
void WriteFailureLine(std::string_view label, const char* answer);

}  // namespace wendrel

#endif  // WENDREL_COMMON_DIAGNOSTIC_H_
