#include "library/library.h"

#include "cli/failure.h"
#include "library/engine_link.h"
#include "library/library_lines.h"
#include "system/system_files.h"
#include "text/euckr.h"

namespace pyx {
namespace {

// Codes the library gives only after the Engine answered: when such a
// failure left no diagnostic line, the Engine's last failure is its reason.
bool EngineJudged(int32_t code) { return code >= 1500 && code != 2005; }

// Trailing line ends are dropped first, so "a\nb\r\n" gives "b" rather than an empty line.
std::string LastNonEmptyLine(std::string_view lines) {
  while (!lines.empty() && (lines.back() == '\n' || lines.back() == '\r')) {
    lines.remove_suffix(1);
  }
  const std::size_t nl = lines.rfind('\n');
  return TerminalText(nl == std::string_view::npos ? lines
                                                   : lines.substr(nl + 1));
}

// The Engine's answer to the last-failure question when it has none to
// tell: not the reason of anything.
constexpr std::string_view kNoFailureRecorded = "368771332";

// The library's lines go to pyx's private file for as long as Initialize
// reads the setting; the helpers pyx starts later see the host's own
// setting, if any, not a descriptor they do not have.
uint32_t InitializeWithPrivateLines() {
  const std::optional<std::string> before =
      GetEnvironment(kLibraryLinesVariable);
  SetEnvironment(kLibraryLinesVariable, LibraryLinesSetting());
  const uint32_t rc = Initialize();
  if (before) {
    SetEnvironment(kLibraryLinesVariable, *before);
  } else {
    UnsetEnvironment(kLibraryLinesVariable);
  }
  return rc;
}

}  // namespace

std::string FailureDetail(int32_t code, std::optional<uint32_t>* engineCode) {
  const std::string lines = TakeLibraryLines();
  std::optional<EngineReason> reason = ReasonFromLines(lines);
  if (!reason && lines.empty() && EngineJudged(code)) {
    if (const std::optional<std::string> last = EngineLastFailure()) {
      reason = ReasonFromAnswer(*last);
    }
  }
  if (reason && reason->code == kNoFailureRecorded) {
    return {};
  }
  if (!reason) {
    return LastNonEmptyLine(lines);
  }
  if (engineCode != nullptr) {
    *engineCode = ReasonNumber(*reason);
  }
  return ReasonText(*reason);
}

LibError LastError() {
  LibError e;
  e.code = GetLastErrorCode();
  LibText msg(GetLastErrorMsg());
  e.message = EucKrToUtf8(Str(msg));
  return e;
}

void ThrowLastError(std::string_view what) {
  const LibError e = LastError();
  std::optional<uint32_t> engineCode;
  std::string detail = FailureDetail(e.code, &engineCode);
  throw Failure(
      kExitFailed,
      std::string(what) + ": " + std::to_string(e.code) + " " + e.message,
      e.code)
      .WithDetail(std::move(detail))
      .WithEngineCode(engineCode);
}

void ThrowCode(std::string_view what, int32_t code) {
  const LibError e = LastError();
  // The slot holds the export's code; an export that returned a different
  // code would be a library fault, and the returned code is the truth.
  const std::string message =
      e.code == code ? e.message : std::string("(no message)");
  std::optional<uint32_t> engineCode;
  std::string detail = FailureDetail(code, &engineCode);
  throw Failure(kExitFailed,
                std::string(what) + ": " + std::to_string(code) + " " + message,
                code)
      .WithDetail(std::move(detail))
      .WithEngineCode(engineCode);
}

LibSession::LibSession() {
  const uint32_t rc = InitializeWithPrivateLines();
  if (rc != 0) {
    const LibError e = LastError();
    Destroy();
    const std::string detail = FailureDetail(static_cast<int32_t>(rc));
    throw Failure(
        kExitFailed,
        "cannot start the library: " + std::to_string(rc) + " " + e.message,
        static_cast<int32_t>(rc))
        .WithDetail(detail);
  }
  const uint32_t cs = SetCharset("UTF-8", "UTF-8");
  if (cs != 0) {
    const LibError e = LastError();
    Destroy();
    throw Failure(
        kExitFailed,
        "cannot choose UTF-8: " + std::to_string(cs) + " " + e.message,
        static_cast<int32_t>(cs));
  }
}

LibSession::~LibSession() { Destroy(); }

}  // namespace pyx
