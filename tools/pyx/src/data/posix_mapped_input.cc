#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "base/unique_fd.h"
#include "cli/failure.h"
#include "data/mapped_input.h"
#include "system/system_files.h"

namespace pyx {
namespace {

// A mapped file that another program shortens while pyx reads it makes the
// read of a page past its new end fault (SIGBUS) instead of failing. While a
// file is mapped, that fault ends pyx with the status of a failed read and
// says why, rather than a crash. The message is made beforehand: the
// handler may only write it.
char gShortenedMessage[512];
std::size_t gShortenedLength = 0;
struct sigaction gPreviousBusAction {};
int gMappedCount = 0;

void OnBusFault(int) {
  ssize_t ignored = write(STDERR_FILENO, gShortenedMessage, gShortenedLength);
  static_cast<void>(ignored);
  _exit(3);
}

void WatchForShortening(const std::string& path) {
  const std::string message =
      "pyx: cannot read " + path +
      ": the file was shortened by another program while pyx read it\n";
  gShortenedLength = message.size() < sizeof gShortenedMessage
                         ? message.size()
                         : sizeof gShortenedMessage;
  memcpy(gShortenedMessage, message.data(), gShortenedLength);
  if (gMappedCount++ == 0) {
    struct sigaction action {};
    action.sa_handler = OnBusFault;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &gPreviousBusAction);
  }
}

void StopWatching() {
  if (--gMappedCount == 0) {
    sigaction(SIGBUS, &gPreviousBusAction, nullptr);
  }
}

}  // namespace

std::unique_ptr<MappedInput> MappedInput::Map(const std::string& path) {
  wendrel::base::UniqueFd fd(OpenForReading(path));
  if (fd.get() < 0) {
    LocalError("cannot open " + path + ": " + strerror(errno));
  }
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) {
    LocalError("cannot read " + path + ": " + strerror(errno));
  }
  if (!S_ISREG(st.st_mode) || st.st_size <= 0 ||
      static_cast<std::uintmax_t>(st.st_size) >= SIZE_MAX / 2) {
    return nullptr;
  }
  const std::size_t size = static_cast<std::size_t>(st.st_size);
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // The file's pages and one page more, reserved as zeros; the file is then
  // mapped over the first pages. Whatever its size, the byte after its last
  // one is a zero of its own last page or of the reserved page, never a
  // page past the end of the file (which would fault when read).
  const std::size_t length = (size + page - 1) / page * page + page;
  void* base =
      mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) {
    LocalError("cannot map " + path + ": " + strerror(errno));
  }
  if (mmap(base, size, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd.get(), 0) ==
      MAP_FAILED) {
    const int error = errno;
    munmap(base, length);
    LocalError("cannot map " + path + ": " + strerror(error));
  }
  // Read once from start to end by the digest.
  madvise(base, size, MADV_SEQUENTIAL);
  WatchForShortening(path);
  return std::unique_ptr<MappedInput>(
      new MappedInput(static_cast<const char*>(base), size, length));
}

MappedInput::~MappedInput() {
  munmap(const_cast<char*>(base_), length_);
  StopWatching();
}

}  // namespace pyx
