// Asking for a password on the Windows console (CONIN$, CONOUT$) without
// echo. Wide console reads, so a password typed in any script reaches the
// library as UTF-8.
#include <windows.h>

#include <string>

#include "base/wipe.h"
#include "cli/failure.h"
#include "secrets/password.h"
#include "text/wide_text.h"

namespace pyx {
namespace {

constexpr std::size_t kMaxPassword = 4096;

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (valid()) {
      CloseHandle(h_);
    }
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

HANDLE OpenConsole(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     0, nullptr);
}

// The input mode to put back if Ctrl-C or a closed console ends pyx while
// echo is off; plain data, so the handler thread may read it.
HANDLE gRestoreConsole = nullptr;
DWORD gRestoreMode = 0;

BOOL WINAPI RestoreOnCtrl(DWORD /*event*/) {
  if (gRestoreConsole != nullptr) {
    SetConsoleMode(gRestoreConsole, gRestoreMode);
  }
  return FALSE;  // then the default handling ends the process
}

class EchoOff {
 public:
  explicit EchoOff(HANDLE in) : in_(in) {
    if (!GetConsoleMode(in_, &saved_)) {
      return;
    }
    gRestoreConsole = in_;
    gRestoreMode = saved_;
    SetConsoleCtrlHandler(RestoreOnCtrl, TRUE);
    active_ = SetConsoleMode(
        in_, (saved_ | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) &
                 ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  }
  ~EchoOff() {
    SetConsoleMode(in_, saved_);
    SetConsoleCtrlHandler(RestoreOnCtrl, FALSE);
    gRestoreConsole = nullptr;
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
  bool active() const { return active_; }

 private:
  HANDLE in_;
  DWORD saved_ = 0;
  bool active_ = false;
};

void WriteConsoleText(HANDLE out, std::string_view utf8) {
  const std::wstring wide = WideFromUtf8(utf8);
  DWORD written = 0;
  WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written,
                nullptr);
}

}  // namespace

bool AskTerminalPassword(std::string_view prompt,
                         wendrel::base::SecretText& out) {
  Handle in(OpenConsole(L"CONIN$"));
  Handle screen(OpenConsole(L"CONOUT$"));
  DWORD mode = 0;
  if (!in.valid() || !screen.valid() || !GetConsoleMode(screen.get(), &mode)) {
    return false;
  }
  EchoOff echo(in.get());
  if (!echo.active()) {
    return false;
  }
  WriteConsoleText(screen.get(), prompt);
  std::wstring wide;
  wide.reserve(kMaxPassword + 2);
  bool ended = false;
  wchar_t c = 0;
  DWORD n = 0;
  while (ReadConsoleW(in.get(), &c, 1, &n, nullptr) && n == 1) {
    if (c == L'\n') {
      ended = true;
      break;
    }
    if (c != L'\r' && wide.size() <= kMaxPassword) {
      wide.push_back(c);
    }
  }
  c = 0;
  // The Enter the user typed was not echoed either.
  WriteConsoleText(screen.get(), "\n");
  const bool tooLong = wide.size() > kMaxPassword;
  std::string utf8 = tooLong ? std::string() : Utf8FromWide(wide);
  wendrel::base::WipeBytes(wide.data(), wide.capacity() * sizeof(wchar_t));
  out.Assign(utf8);
  wendrel::base::WipeBytes(utf8.data(), utf8.size());
  if (tooLong) {
    out.Wipe();
    LocalError("the password in the terminal is too long");
  }
  return ended || !out.empty();
}

}  // namespace pyx
