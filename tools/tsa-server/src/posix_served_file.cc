/*
 * Opens the file first and judges the open descriptor, so type and size describe the file that is
 * then read in chunks into the caller's string. A failed call may leave part of the file in that
 * string.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "handles.h"
#include "served_file.h"

namespace tsa {
namespace {

struct FreeDeleter {
  void operator()(char* p) const noexcept { std::free(p); }
};

// The slash added to the resolved root keeps a sibling folder out: with root /srv/www, the path
// /srv/www2/a does not start with /srv/www/.
bool Inside(const std::string& root, const std::string& path) {
  std::unique_ptr<char, FreeDeleter> realRoot(realpath(root.c_str(), nullptr));
  std::unique_ptr<char, FreeDeleter> realPath(realpath(path.c_str(), nullptr));
  if (!realRoot || !realPath) {
    return false;
  }
  const std::string base = std::string(realRoot.get()) + "/";
  return std::string(realPath.get()).rfind(base, 0) == 0;
}

}  // namespace

int ReadServedFile(const std::string& root, const std::string& path,
                   std::size_t maxBytes, std::string* body) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer before S_ISREG can refuse it.
  UniqueFd fd(
      open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat st {};
  if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      !Inside(root, path)) {
    return 404;
  }
  if (static_cast<std::size_t>(st.st_size) > maxBytes) {
    return 500;
  }
  char chunk[16384];
  for (;;) {
    const ssize_t n = read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return 500;
    }
    if (n == 0) {
      return 200;
    }
    // Checked again for each chunk because the file can grow after fstat.
    if (body->size() + static_cast<std::size_t>(n) > maxBytes) {
      return 500;
    }
    body->append(chunk, static_cast<std::size_t>(n));
  }
}

}  // namespace tsa
