/*
 * Reads one line from standard input, prompting and hiding the typing only at a console, and words
 * the last Win32 error.
 */
#include <windows.h>

#include <cstdio>

#include "keygen_system.h"
#include "system/win32_wide.h"

namespace qor::keygen {
namespace {

// Turns console echo off while a password is typed, and back on after.
class NoEcho {
 public:
  NoEcho(HANDLE in, const char* prompt) : in_(in) {
    // GetConsoleMode fails on a pipe or file, so redirected input gets no prompt and active_ stays
    // false.
    if (GetConsoleMode(in_, &saved_) &&
        SetConsoleMode(in_, saved_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT))) {
      active_ = true;
      std::fputs(prompt, stderr);
    }
  }
  ~NoEcho() {
    if (active_) {
      SetConsoleMode(in_, saved_);
      // With echo off, Enter did not move the cursor to a new line.
      std::fputs("\n", stderr);
    }
  }
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;
  bool active() const { return active_; }

 private:
  HANDLE in_;
  DWORD saved_ = 0;
  bool active_ = false;
};

}  // namespace

std::string LastSystemError() { return sys::ErrorText(GetLastError()); }

SecureBytes ReadStandardInputLine(const char* prompt, bool& typed) {
  SecureBytes content;
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  NoEcho quiet(in, prompt);
  typed = quiet.active();
  unsigned char c = 0;
  for (;;) {
    DWORD got = 0;
    // Single-byte reads leave whatever follows the newline unread; end of input or a failed read
    // also ends the line, keeping the bytes so far.
    if (!ReadFile(in, &c, 1, &got, nullptr) || got == 0 || c == '\n') {
      break;
    }
    content.push_back(c);
  }
  return content;
}

}  // namespace qor::keygen
