// Asking for a password on the POSIX terminal, /dev/tty, without echo.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <iterator>
#include <string>

#include "base/unique_fd.h"
#include "secrets/password.h"

namespace pyx {
namespace {

using wendrel::base::UniqueFd;

// The terminal settings to put back if a signal ends pyx while echo is off
// (Ctrl-C at the prompt); plain data, so the handler may read it.
int gRestoreFd = -1;
termios gRestoreTermios;
constexpr int kRestoreSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void RestoreAndRaise(int sig) {
  if (gRestoreFd >= 0) {
    tcsetattr(gRestoreFd, TCSANOW, &gRestoreTermios);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd) {
    active_ = tcgetattr(fd_, &saved_) == 0;
    if (!active_) {
      return;
    }
    gRestoreTermios = saved_;
    gRestoreFd = fd_;
    struct sigaction sa {};
    sa.sa_handler = RestoreAndRaise;
    sigemptyset(&sa.sa_mask);
    for (std::size_t i = 0; i < std::size(kRestoreSignals); ++i) {
      sigaction(kRestoreSignals[i], nullptr, &old_[i]);
      // A signal the parent chose to ignore stays ignored.
      if (old_[i].sa_handler != SIG_IGN) {
        sigaction(kRestoreSignals[i], &sa, nullptr);
      }
    }
    termios t = saved_;
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    t.c_lflag |= ECHONL;
    active_ = tcsetattr(fd_, TCSANOW, &t) == 0;
  }
  ~EchoOff() {
    if (gRestoreFd < 0) {
      return;
    }
    tcsetattr(fd_, TCSANOW, &saved_);
    gRestoreFd = -1;
    for (std::size_t i = 0; i < std::size(kRestoreSignals); ++i) {
      sigaction(kRestoreSignals[i], &old_[i], nullptr);
    }
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
  bool active() const { return active_; }

 private:
  int fd_;
  termios saved_{};
  struct sigaction old_[std::size(kRestoreSignals)]{};
  bool active_ = false;
};

}  // namespace

bool AskTerminalPassword(std::string_view prompt,
                         wendrel::base::SecretText& out) {
  UniqueFd tty(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (tty.get() < 0) {
    return false;
  }
  EchoOff echo(tty.get());
  if (!echo.active()) {
    return false;
  }
  if (write(tty.get(), prompt.data(), prompt.size()) < 0) {
    return false;
  }
  return ReadPasswordLine(tty.get(), out, "the terminal");
}

}  // namespace pyx
