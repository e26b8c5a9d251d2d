// What a command prints: human lines, or with --json one JSON object on
// standard output. Every write is checked: output that does not arrive (a
// full disk, /dev/full) ends the command with a local Failure, never a
// success.
#ifndef PYX_OUTPUT_H_
#define PYX_OUTPUT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pyx {

// The descriptor of pyx's standard output.
int OutputFd();

// Writes all of `bytes` to `fd`; false (errno set) on failure.
bool WriteAll(int fd, std::string_view bytes);

// Writes `bytes` to standard output; a local Failure when they do not all
// arrive.
void WriteOutput(std::string_view bytes);

// A line for people on standard error (a note beside the results).
void NoteOnStderr(std::string_view line);

std::string JsonString(std::string_view text);

class Output {
 public:
  explicit Output(bool json) : json_(json) {}
  bool json() const { return json_; }

  // A field: "key: value" for people (control bytes in the value escaped,
  // see printable_text.h), a member in JSON.
  void Field(std::string key, std::string value);
  // The command's main result: the value alone on a line for people (so it
  // can be piped), a member in JSON.
  void Primary(std::string key, std::string value);
  void Number(std::string key, int64_t value);
  void Bool(std::string key, bool value);
  // A member whose value is JSON text already; nothing for people.
  void RawJson(std::string key, std::string json);
  // Text for people only.
  void Say(std::string_view line);

  // Writes the collected JSON object ({"ok":true,...}); no-op for people.
  void Finish();
  // Writes {"ok":false,"code":...,"message":...} with the members collected
  // so far; no-op for people. Never throws: the command has failed already,
  // and a write that fails here changes nothing of its exit status.
  // `detail` (the Engine's reason) becomes the member "detail" when not
  // empty; `engineCode`, the Engine's own error number behind it, becomes
  // the member "engineCode".
  void FinishFailure(std::optional<int32_t> code, std::string_view message,
                     std::string_view detail = {},
                     std::optional<uint32_t> engineCode = std::nullopt);

 private:
  void Emit(std::string_view text);
  std::string TakeObject(std::string head);
  bool json_;
  std::vector<std::pair<std::string, std::string>> members_;  // raw JSON
};

}  // namespace pyx

#endif  // PYX_OUTPUT_H_
