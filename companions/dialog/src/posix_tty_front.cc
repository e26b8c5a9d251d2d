// The terminal front: reads and writes /dev/tty, never the process's
// standard streams, so it works while the host's stdin and stdout are
// redirected.
#include <errno.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "base/unique_fd.h"
#include "front.h"
#include "line_front.h"

namespace tavlo {
namespace {

using wendrel::base::UniqueFd;

constexpr std::size_t kMaxLine = 256;

// Restores the terminal's settings however the password read ends.
class TermiosGuard {
 public:
  TermiosGuard(int fd, const termios& saved) : fd_(fd), saved_(saved) {}
  ~TermiosGuard() { ::tcsetattr(fd_, TCSANOW, &saved_); }
  TermiosGuard(const TermiosGuard&) = delete;
  TermiosGuard& operator=(const TermiosGuard&) = delete;

 private:
  int fd_;
  termios saved_;
};

class TtyFront final : public LineFront {
 public:
  explicit TtyFront(UniqueFd fd) : fd_(std::move(fd)) {}

 private:
  void Write(std::string_view text) override {
    while (!text.empty()) {
      const ssize_t n = ::write(fd_.get(), text.data(), text.size());
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n <= 0) {
        return;  // the terminal went away; the next read ends the dialog
      }
      text.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // Reads one byte; false at end of input or on a terminal error.
  bool ReadByte(char& c) {
    while (true) {
      const ssize_t n = ::read(fd_.get(), &c, 1);
      if (n == 1) {
        return true;
      }
      if (n < 0 && errno == EINTR) {
        continue;
      }
      return false;
    }
  }

  // One line in the terminal's own line mode. False when the user ended the
  // input (Ctrl-D on an empty line) or the terminal closed. Overlong lines
  // are cut; the rest of the line is dropped.
  bool ReadLine(std::string& line) override {
    line.clear();
    char c = 0;
    bool any = false;
    while (ReadByte(c)) {
      any = true;
      if (c == '\n') {
        return true;
      }
      if (line.size() < kMaxLine) {
        line.push_back(c);
      }
    }
    return any && !line.empty();
  }

  // Shows `prompt` and reads a password with echo and signal keys off:
  // Ctrl-C then arrives as a byte and cancels, instead of killing the host
  // with echo still off. Echo goes off before the prompt appears, so nothing
  // typed after the prompt is ever shown.
  bool ReadSecret(std::string_view prompt, SecretBuffer& out) override {
    out.Wipe();
    termios saved{};
    if (::tcgetattr(fd_.get(), &saved) != 0) {
      return false;
    }
    termios raw = saved;
    raw.c_lflag &=
        ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSANOW keeps what the user typed ahead.
    if (::tcsetattr(fd_.get(), TCSANOW, &raw) != 0) {
      return false;
    }
    TermiosGuard restore(fd_.get(), saved);
    Write(prompt);
    const char erase = static_cast<char>(saved.c_cc[VERASE]);
    char c = 0;
    while (ReadByte(c)) {
      if (c == '\r' || c == '\n') {
        return true;
      }
      if (c == 0x03) {  // Ctrl-C
        out.Wipe();
        return false;
      }
      if (c == 0x04) {  // Ctrl-D: ends the input, cancels when empty
        return !out.empty();
      }
      if (c == 0x7f || c == 0x08 || (erase != 0 && c == erase)) {
        out.PopBack();
        continue;
      }
      if (c == 0x15) {  // Ctrl-U
        out.Wipe();
        continue;
      }
      if (static_cast<unsigned char>(c) < 0x20) {
        continue;
      }
      if (!out.Append(c)) {
        // Longer than any password we keep: refuse rather than cut it.
        out.Wipe();
        while (ReadByte(c) && c != '\r' && c != '\n') {
        }
        return false;
      }
    }
    out.Wipe();
    return false;
  }

  UniqueFd fd_;
};

}  // namespace

std::unique_ptr<ChooserFront> OpenTtyFront() {
  UniqueFd fd(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!fd || ::isatty(fd.get()) != 1) {
    return nullptr;
  }
  return std::make_unique<TtyFront>(std::move(fd));
}

Fronts OpenFront() { return {OpenTtyFront(), nullptr}; }

}  // namespace tavlo
