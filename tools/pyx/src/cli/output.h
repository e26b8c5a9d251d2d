// What a command prints: human lines, or with --json one JSON object on
// standard output. pyx keeps its own handle on the real standard output,
// because the library writes its diagnostic lines to descriptor 1 and pyx
// points that at standard error.
#ifndef PYX_OUTPUT_H_
#define PYX_OUTPUT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pyx {

// The descriptor of pyx's standard output (descriptor 1 belongs to the
// library's diagnostic lines, see library_lines.h).
int OutputFd();
void SetOutputFd(int fd);

// Writes all of `bytes` to `fd`; false on failure.
bool WriteAll(int fd, std::string_view bytes);

std::string JsonString(std::string_view text);

class Output {
 public:
  explicit Output(bool json) : json_(json) {}
  bool json() const { return json_; }

  // A field: "key: value" for people, a member in JSON.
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
  // so far; no-op for people.
  // `detail` (the Engine's reason) becomes the member "detail" when not
  // empty; `engineCode`, the Engine's own error number behind it, becomes
  // the member "engineCode".
  void FinishFailure(std::optional<int32_t> code, std::string_view message,
                     std::string_view detail = {},
                     std::optional<uint32_t> engineCode = std::nullopt);

 private:
  void Emit(std::string_view text);
  void WriteObject(std::string head);
  bool json_;
  std::vector<std::pair<std::string, std::string>> members_;  // raw JSON
};

}  // namespace pyx

#endif  // PYX_OUTPUT_H_
