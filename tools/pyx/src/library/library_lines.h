// The library writes diagnostic lines (labels followed by raw Engine
// answers, in whatever code page they have) to standard output unless its
// host names another place. pyx keeps them off its results and off the
// terminal without touching its own descriptors: it names a private
// in-memory file of its own (WENDRELPYX_DIAGNOSTICS=fd:N when it starts the
// library) and reads the lines back to tell the user the Engine's reason in
// UTF-8.
#ifndef PYX_LIBRARY_LINES_H_
#define PYX_LIBRARY_LINES_H_

#include <optional>
#include <string>
#include <string_view>

namespace pyx {

// Makes the private file. Call once, first thing.
void CaptureLibraryLines();

// The library's setting that sends its lines to the private file ("fd:N",
// N a descriptor on POSIX and a handle on Windows), or to standard error
// when there is no private file.
inline constexpr char kLibraryLinesVariable[] = "WENDRELPYX_DIAGNOSTICS";
std::string LibraryLinesSetting();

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
