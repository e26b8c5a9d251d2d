// The library writes its diagnostic lines (labels followed by raw Engine
// answers, in whatever code page they have) to descriptor 1. pyx keeps them
// off its standard output and off the terminal: descriptor 1 points at a
// private in-memory file, and pyx reads the lines back to tell the user the
// Engine's reason in UTF-8.
#ifndef PYX_LIBRARY_LINES_H_
#define PYX_LIBRARY_LINES_H_

#include <optional>
#include <string>
#include <string_view>

namespace pyx {

// Moves descriptor 1 to the private file and keeps the real standard output
// for pyx (OutputFd). Call once, first thing.
void CaptureLibraryLines();

// The lines the library wrote since the last call, as written.
std::string TakeLibraryLines();

// What the Engine said about a failure.
struct EngineReason {
  std::string code;     // the Engine's decimal error number, may be empty
  std::string message;  // UTF-8
};

// The reason in the last line of `lines` that carries an Engine error
// answer ({"ERROR_CODE":...,"ERROR_MESSAGE":...}), or nothing.
std::optional<EngineReason> ReasonFromLines(std::string_view lines);

// The same for one answer text.
std::optional<EngineReason> ReasonFromAnswer(std::string_view answer);

}  // namespace pyx

#endif  // PYX_LIBRARY_LINES_H_
