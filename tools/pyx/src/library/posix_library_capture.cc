// Descriptor 1 on an anonymous in-memory file (see library_lines.h).
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "library_lines.h"
#include "output.h"

namespace pyx {
namespace {

int gLinesFd = -1;
off_t gLinesRead = 0;

// An anonymous file: in memory, gone with the process, never on disk.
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
  const int saved = fcntl(1, F_DUPFD_CLOEXEC, 3);
  if (saved < 0) {
    return;  // no standard output at all: leave things as they are
  }
  SetOutputFd(saved);
  gLinesFd = MakePrivateFile();
  if (gLinesFd < 0) {
    dup2(2, 1);  // the lines still must not mix with the results
    return;
  }
  dup2(gLinesFd, 1);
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
