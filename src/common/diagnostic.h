// Diagnostic lines on the process's standard output.
#ifndef WENDREL_COMMON_DIAGNOSTIC_H_
#define WENDREL_COMMON_DIAGNOSTIC_H_

#include <string_view>

namespace wendrel {

// Writes label, text and a line feed as one write.
void WriteDiagnostic(std::string_view label, std::string_view text);
// The same line, UTF-8, on the wide standard output (the loader's lines).
void WriteWideDiagnostic(std::string_view label, std::string_view text);
// The line of an export whose Engine operation failed: its label (ending in
// " : "), the whole answer text (nothing when there was no answer), "\n".
void WriteFailureLine(std::string_view label, const char* answer);

}  // namespace wendrel

#endif  // WENDREL_COMMON_DIAGNOSTIC_H_
