#include "keygen_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "file_io.h"

namespace qor::keygen {
namespace {

Failure Cannot(const std::string& what, const std::string& path) {
  return Fail(err::kOutputFileUnwritable,
              "cannot " + what + " " + path + ": " + std::strerror(errno));
}

// Turns terminal echo off while a password is typed, and back on after.
class NoEcho {
 public:
  explicit NoEcho(const char* prompt) {
    if (isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &saved_) == 0) {
      termios quiet = saved_;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
      std::fputs(prompt, stderr);
    }
  }
  ~NoEcho() {
    if (active_) {
      tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
      std::fputs("\n", stderr);
    }
  }
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;
  bool active() const { return active_; }

 private:
  termios saved_{};
  bool active_ = false;
};

// One line of standard input, prompted for without echo on a terminal.
// `typed` tells whether a person typed it.
SecureBytes ReadStdinLine(const char* prompt, bool& typed) {
  NoEcho quiet(prompt);
  typed = quiet.active();
  SecureBytes content;
  unsigned char c = 0;
  for (;;) {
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

bool SameBytes(const SecureBytes& a, const SecureBytes& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

}  // namespace

Status MakeFolders(const std::string& path) {
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    pos = path.find('/', pos + 1);
    const std::string part = path.substr(0, pos);
    if (part.empty() || mkdir(part.c_str(), 0755) == 0 || errno == EEXIST) {
      continue;
    }
    return Cannot("create", part);
  }
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return Cannot("use the folder", path);
  }
  return Ok();
}

Status WriteNewFile(const std::string& path, ByteView content, mode_t mode) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) {
    return Cannot("write", path);
  }
  // An existing file keeps its old mode through O_TRUNC: set it again.
  bool ok = ::fchmod(fd, mode) == 0;
  std::size_t done = 0;
  while (ok && done < content.size) {
    const ssize_t w = ::write(fd, content.data + done, content.size - done);
    if (w < 0 && errno == EINTR) {
      continue;
    }
    ok = w > 0;
    done += ok ? static_cast<std::size_t>(w) : 0;
  }
  ok = ok && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !ok) {
    return Cannot("write", path);
  }
  return Ok();
}

Expected<SecureBytes> ReadPassword(const std::string& path) {
  SecureBytes content;
  if (!path.empty()) {
    Expected<SecureBytes> file = ReadSmallFile(path, 64 * 1024);
    if (!file) {
      return file.TakeFailure();
    }
    content = std::move(*file);
  } else {
    bool typed = false;
    content = ReadStdinLine("Password: ", typed);
    // A typing error would lock the key away for good: a person types the
    // new password twice.
    if (typed && !content.empty()) {
      const SecureBytes again = ReadStdinLine("Password again: ", typed);
      if (!SameBytes(content, again)) {
        return Fail(err::kInvalidArgument, "the two passwords differ");
      }
    }
  }
  for (std::size_t i = 0; i < content.size(); ++i) {
    if (content[i] == '\n') {
      content.resize(i);
      break;
    }
  }
  if (!content.empty() && content.back() == '\r') {
    content.pop_back();
  }
  return content;
}

}  // namespace qor::keygen
