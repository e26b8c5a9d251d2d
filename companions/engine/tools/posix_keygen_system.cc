#include <errno.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "keygen_system.h"

namespace qor::keygen {
namespace {

// Turns terminal echo off while a password is typed, and back on after.
class NoEcho {
 public:
  explicit NoEcho(const char* prompt) {
    // Piped or redirected input fails this test, so it gets no prompt and no change of settings.
    if (isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &saved_) == 0) {
      termios quiet = saved_;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      // TCSAFLUSH also discards input typed before the prompt.
      active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
      std::fputs(prompt, stderr);
    }
  }
  ~NoEcho() {
    if (active_) {
      tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
      // The Enter key was not echoed either, so the cursor is still on the prompt's line.
      std::fputs("\n", stderr);
    }
  }
  // A copy would restore the terminal a second time.
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;
  bool active() const { return active_; }

 private:
  termios saved_{};
  bool active_ = false;
};

}  // namespace

std::string LastSystemError() { return std::strerror(errno); }

SecureBytes ReadStandardInputLine(const char* prompt, bool& typed) {
  SecureBytes content;
  NoEcho quiet(prompt);
  typed = quiet.active();
  unsigned char c = 0;
  for (;;) {
    // One byte at a time, so nothing after the line feed is consumed and a following call gets the
    // next line. End of input also ends the line, keeping what was read.
    const ssize_t r = ::read(STDIN_FILENO, &c, 1);
    if (r < 0 && errno == EINTR) {
      continue;
    }
    if (r <= 0 || c == '\n') {
      break;
    }
    content.push_back(c);
  }
  return content;
}

}  // namespace qor::keygen
