#include "secrets/password.h"

#include <errno.h>
#include <string.h>

#include <charconv>
#include <string>

#include "base/unique_fd.h"
#include "base/wipe.h"
#include "cli/failure.h"
#include "data/file_io.h"
#include "system/system_files.h"

namespace pyx {
namespace {

constexpr std::size_t kMaxPassword = 4096;

using wendrel::base::UniqueFd;

}  // namespace

// One byte at a time, so nothing after the line is consumed from a shared
// descriptor.
bool ReadPasswordLine(int fd, wendrel::base::SecretText& out,
                      const std::string& what) {
  std::string buf;
  buf.reserve(kMaxPassword + 1);
  char c = 0;
  while (true) {
    const long n = ReadSome(fd, &c, 1);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      wendrel::base::WipeBytes(buf.data(), buf.capacity());
      LocalError("cannot read the password from " + what + ": " +
                 strerror(errno));
    }
    if (n == 0 || c == '\n') {
      break;
    }
    if (buf.size() >= kMaxPassword) {
      wendrel::base::WipeBytes(buf.data(), buf.capacity());
      LocalError("the password in " + what + " is too long");
    }
    buf.push_back(c);
  }
  if (!buf.empty() && buf.back() == '\r') {
    buf.pop_back();
  }
  out.Assign(buf);
  wendrel::base::WipeBytes(buf.data(), buf.capacity());
  return true;
}

wendrel::base::SecretText ReadPassword(const Args& args,
                                       std::string_view prompt) {
  const std::optional<std::string> file = args.Get("password-file");
  const std::optional<std::string> fdText = args.Get("password-fd");
  if (file && fdText) {
    UsageError("give --password-file or --password-fd, not both");
  }
  wendrel::base::SecretText password;
  if (file && *file == "-") {
    ReadPasswordLine(0, password, "standard input");
  } else if (file) {
    const UniqueFd fd = OpenMaterialFile(*file);
    ReadPasswordLine(fd.get(), password, *file);
  } else if (fdText) {
    int fd = -1;
    const auto [end, ec] =
        std::from_chars(fdText->data(), fdText->data() + fdText->size(), fd);
    if (ec != std::errc() || end != fdText->data() + fdText->size() || fd < 0) {
      UsageError("--password-fd needs a descriptor number");
    }
    fd = DescriptorFromOption(fd);
    if (fd < 0) {
      LocalError("--password-fd " + *fdText + " names nothing pyx can read");
    }
    ReadPasswordLine(fd, password, "descriptor " + *fdText);
  } else if (!AskTerminalPassword(prompt, password)) {
    // Nothing went wrong on the system: the command line lacks the option.
    UsageError(
        "no password given, and there is no terminal to ask on; use "
        "--password-file or --password-fd");
  }
  if (password.empty()) {
    LocalError("the password is empty");
  }
  // The library takes the password up to its first NUL: the rest would be
  // ignored, and "pass\0anything" would open the key of "pass".
  if (password.view().find('\0') != std::string_view::npos) {
    LocalError("the password holds a NUL byte");
  }
  return password;
}

}  // namespace pyx
