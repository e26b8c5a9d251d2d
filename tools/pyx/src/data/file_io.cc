#include "file_io.h"

#include <errno.h>
#include <string.h>

#include "base/unique_fd.h"
#include "failure.h"
#include "output.h"
#include "system_files.h"

namespace pyx {
namespace {

using wendrel::base::UniqueFd;

}  // namespace

std::string ReadFd(int fd, const std::string& what) {
  std::string out;
  char buf[65536];
  while (true) {
    const long n = ReadSome(fd, buf, sizeof buf);
    if (n == 0) {
      return out;
    }
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      LocalError("cannot read " + what + ": " + strerror(errno));
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
}

std::string ReadFile(const std::string& path) {
  if (path == "-") {
    return ReadFd(0, "standard input");
  }
  UniqueFd fd(OpenForReading(path));
  if (fd.get() < 0) {
    LocalError("cannot open " + path + ": " + strerror(errno));
  }
  return ReadFd(fd.get(), path);
}

void WriteFile(const std::string& path, std::string_view bytes) {
  if (path == "-") {
    if (!WriteAll(OutputFd(), bytes)) {
      LocalError("cannot write to standard output");
    }
    return;
  }
  UniqueFd fd(CreateForWriting(path));
  if (fd.get() < 0) {
    LocalError("cannot create " + path + ": " + strerror(errno));
  }
  if (!WriteAll(fd.get(), bytes)) {
    LocalError("cannot write " + path + ": " + strerror(errno));
  }
}

std::string ReadInput(const Args& args) {
  const std::optional<std::string> text = args.Get("text");
  const std::optional<std::string> in = args.Get("in");
  if (text && in) {
    UsageError("give the data with --text or with --in, not both");
  }
  if (text) {
    return *text;
  }
  const std::string path = in.value_or("-");
  if (path == "-" &&
      (args.Get("password-fd") == "0" || args.Get("key-fd") == "0" ||
       args.Get("password-file") == "-" || args.Get("key-file") == "-")) {
    UsageError(
        "standard input cannot carry both the data and the password or key; "
        "give the data with --text or --in");
  }
  return ReadFile(path);
}

}  // namespace pyx
