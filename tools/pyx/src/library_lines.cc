/*
 * Keeps the library's writes to descriptor 1 apart from pyx's results and extracts the Engine's
 * reason from them. CaptureLibraryLines saves the real output and redirects descriptor 1 to a
 * private file; TakeLibraryLines later reads what was added, and ReasonFromLines searches that
 * text. The file's descriptor and the read position are shared process-wide state without locking.
 */
#include "library_lines.h"

#include <fcntl.h>
#include <json/json.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "euckr.h"
#include "output.h"

namespace pyx {
namespace {

// Stays negative until capture succeeds, and TakeLibraryLines then returns empty text.
int gLinesFd = -1;
off_t gLinesRead = 0;

// An anonymous file: in memory, gone with the process, never on disk.
int MakePrivateFile() {
  const int fd = memfd_create("pyx-library-lines", MFD_CLOEXEC);
  if (fd >= 0) {
    return fd;
  }
  FILE* f = std::tmpfile();
  // The duplicate is numbered 3 or higher, clear of the standard descriptors.
  return f != nullptr ? fcntl(fileno(f), F_DUPFD_CLOEXEC, 3) : -1;
}

}  // namespace

void CaptureLibraryLines() {
  // The real output must be duplicated before dup2 replaces descriptor 1, or it would be lost.
  const int saved = fcntl(1, F_DUPFD_CLOEXEC, 3);
  if (saved < 0) {
    return;  // no standard output at all: leave things as they are
  }
  SetOutputFd(saved);
  gLinesFd = MakePrivateFile();
  if (gLinesFd < 0) {
    dup2(2, 1);  // the lines still must not mix with the results
    return;
  }
  dup2(gLinesFd, 1);
}

std::string TakeLibraryLines() {
  std::string out;
  if (gLinesFd < 0) {
    return out;
  }
  char buf[4096];
  while (true) {
    // Descriptor 1 shares this file's offset. Reading with pread leaves that offset alone, so the
    // library's next line still lands at the end.
    const ssize_t n = pread(gLinesFd, buf, sizeof buf, gLinesRead);
    if (n <= 0) {
      break;
    }
    out.append(buf, static_cast<std::size_t>(n));
    gLinesRead += n;
  }
  return out;
}

std::optional<EngineReason> ReasonFromAnswer(std::string_view answer) {
  const std::size_t brace = answer.find('{');
  if (brace == std::string_view::npos) {
    return std::nullopt;
  }
  answer.remove_prefix(brace);
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  if (!reader->parse(answer.data(), answer.data() + answer.size(), &root,
                     &errors) ||
      !root.isObject() || !root.isMember("ERROR_CODE")) {
    return std::nullopt;
  }
  EngineReason reason;
  const Json::Value& code = root["ERROR_CODE"];
  if (code.isString() || code.isNumeric()) {
    reason.code = code.asString();
  }
  const Json::Value& message = root["ERROR_MESSAGE"];
  if (message.isString()) {
    reason.message = TerminalText(message.asString());
  }
  // An ERROR_CODE of another type, such as null, without a message text counts as no reason.
  if (reason.code.empty() && reason.message.empty()) {
    return std::nullopt;
  }
  return reason;
}

std::optional<EngineReason> ReasonFromLines(std::string_view lines) {
  std::optional<EngineReason> last;
  while (!lines.empty()) {
    const std::size_t nl = lines.find('\n');
    const std::string_view line = lines.substr(0, nl);
    if (std::optional<EngineReason> r = ReasonFromAnswer(line)) {
      last = std::move(r);
    }
    if (nl == std::string_view::npos) {
      break;
    }
    lines.remove_prefix(nl + 1);
  }
  return last;
}

}  // namespace pyx
