// The library's lines in an anonymous in-memory file (see library_lines.h).
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "library/library_lines.h"

namespace pyx {
namespace {

int gLinesFd = -1;
off_t gLinesRead = 0;

// An anonymous file: in memory, gone with the process, never on disk; not
// inherited by the helpers pyx starts (the library writes to it in this
// process only).
int MakePrivateFile() {
  const int fd = memfd_create("pyx-library-lines", MFD_CLOEXEC);
  if (fd >= 0) {
    return fd;
  }
  FILE* f = std::tmpfile();
  return f != nullptr ? fcntl(fileno(f), F_DUPFD_CLOEXEC, 3) : -1;
}

}  // namespace

void CaptureLibraryLines() {
  if (gLinesFd < 0) {
    gLinesFd = MakePrivateFile();
  }
}

std::string LibraryLinesSetting() {
  return gLinesFd >= 0 ? "fd:" + std::to_string(gLinesFd) : "stderr";
}

std::string TakeLibraryLines() {
  std::string out;
  if (gLinesFd < 0) {
    return out;
  }
  char buf[4096];
  while (true) {
    const ssize_t n = pread(gLinesFd, buf, sizeof buf, gLinesRead);
    if (n <= 0) {
      break;
    }
    out.append(buf, static_cast<std::size_t>(n));
    gLinesRead += n;
  }
  return out;
}

}  // namespace pyx
