/*
 * Gets a password from a file, a numbered descriptor or the terminal and returns it in a Secret.
 * ReadPassword picks the source from the options, and each source ends in ReadLine, which gathers
 * one line in a buffer and wipes that buffer after copying it out. On the terminal, EchoOff keeps
 * echo off during the read, while the namespace-level restore variables let a signal handler undo
 * that. Those variables are shared, so two EchoOff objects must not be alive at once.
 */
#include "password.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <charconv>
#include <iterator>
#include <string>

#include "failure.h"

namespace pyx {
namespace {

constexpr std::size_t kMaxPassword = 4096;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The terminal settings to put back if a signal ends pyx while echo is off
// (Ctrl-C at the prompt); plain data, so the handler may read it.
int gRestoreFd = -1;
termios gRestoreTermios;
constexpr int kRestoreSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// After restoring the terminal it raises the same signal with its default action, so the parent
// sees pyx ended by that signal. The signal is blocked while its handler runs, so the raised one
// takes effect on return.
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
    // Set after gRestoreTermios and before the handlers go in: a descriptor of 0 or more tells the
    // handler that the settings are filled.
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
    // Enter is still echoed, so later output starts on a new line.
    t.c_lflag |= ECHONL;
    active_ = tcsetattr(fd_, TCSANOW, &t) == 0;
  }
  ~EchoOff() {
    // Tests gRestoreFd, not active_, so that the handlers are also removed when only the final
    // tcsetattr failed.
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

// Reads up to the first line end (or the end) into `out`. Reads one byte at
// a time so nothing after the line is consumed from a shared descriptor.
bool ReadLine(int fd, Secret& out, const std::string& what) {
  std::string buf;
  // Full size up front: a reallocation while growing would leave an unwiped copy in freed memory.
  buf.reserve(kMaxPassword + 1);
  char c = 0;
  while (true) {
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      explicit_bzero(buf.data(), buf.capacity());
      LocalError("cannot read the password from " + what + ": " +
                 strerror(errno));
    }
    if (n == 0 || c == '\n') {
      break;
    }
    if (buf.size() >= kMaxPassword) {
      explicit_bzero(buf.data(), buf.capacity());
      LocalError("the password in " + what + " is too long");
    }
    buf.push_back(c);
  }
  if (!buf.empty() && buf.back() == '\r') {
    buf.pop_back();
  }
  out.Assign(buf);
  explicit_bzero(buf.data(), buf.capacity());
  return true;
}

}  // namespace

bool AskTerminalPassword(std::string_view prompt, Secret& out) {
  Fd tty(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (tty.get() < 0) {
    return false;
  }
  // Declared after tty, hence destroyed first, while the descriptor is still open for restoring
  // the settings.
  EchoOff echo(tty.get());
  if (!echo.active()) {
    return false;
  }
  if (write(tty.get(), prompt.data(), prompt.size()) < 0) {
    return false;
  }
  return ReadLine(tty.get(), out, "the terminal");
}

Secret ReadPassword(const Args& args, std::string_view prompt) {
  const std::optional<std::string> file = args.Get("password-file");
  const std::optional<std::string> fdText = args.Get("password-fd");
  if (file && fdText) {
    UsageError("give --password-file or --password-fd, not both");
  }
  Secret password;
  if (file) {
    Fd fd(open(file->c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
      LocalError("cannot open " + *file + ": " + strerror(errno));
    }
    ReadLine(fd.get(), password, *file);
  } else if (fdText) {
    int fd = -1;
    const auto [end, ec] =
        std::from_chars(fdText->data(), fdText->data() + fdText->size(), fd);
    // The whole text must be a number: "3" passes, while "3x" stops early, "-1" is negative and ""
    // does not parse.
    if (ec != std::errc() || end != fdText->data() + fdText->size() || fd < 0) {
      UsageError("--password-fd needs a descriptor number");
    }
    // This descriptor belongs to whoever passed it, so it is not wrapped in Fd and stays open.
    ReadLine(fd, password, "descriptor " + *fdText);
  } else if (!AskTerminalPassword(prompt, password)) {
    LocalError(
        "no password: there is no terminal to ask on; use --password-file "
        "or --password-fd");
  }
  if (password.empty()) {
    LocalError("the password is empty");
  }
  return password;
}

}  // namespace pyx
