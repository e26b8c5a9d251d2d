/*
 * Reserves one address range, lays the same shared piece over it repeatedly and ends it with a
 * private writable tail. The pointer is published only after every mapping has succeeded, and the
 * destructor relies on that to know whether there is anything to unmap.
 */
#include "support/long_text.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace wendrel::testing {
namespace {

constexpr size_t kPiece = size_t{1} << 20;

// A memory file of one piece of "a"s; -1 on failure.
int PieceFile() {
  int fd = memfd_create("long-text", MFD_CLOEXEC);
  if (fd < 0) {
    return -1;
  }
  if (ftruncate(fd, static_cast<off_t>(kPiece)) != 0) {
    close(fd);
    return -1;
  }
  void* p = mmap(nullptr, kPiece, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    close(fd);
    return -1;
  }
  std::memset(p, 'a', kPiece);
  munmap(p, kPiece);
  return fd;
}

}  // namespace

LongText::LongText(size_t length) : length_(length) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t pieces = length / kPiece;
  const size_t rest = length % kPiece;
  // Rounds the rest plus its terminator up to whole pages. With 4096-byte pages a rest of 5 takes
  // 4096 bytes, and a rest of 4096 takes 8192 because the NUL needs another page.
  const size_t tail = (rest + 1 + page - 1) / page * page;
  const size_t total = pieces * kPiece + tail;
  // Reserving the whole range first means the MAP_FIXED calls below replace only pages this object
  // owns.
  void* area = mmap(nullptr, total, PROT_NONE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (area == MAP_FAILED) {
    return;
  }
  auto* base = static_cast<char*>(area);
  mapped_ = total;
  int fd = pieces > 0 ? PieceFile() : -1;
  bool ok = pieces == 0 || fd >= 0;
  for (size_t i = 0; ok && i < pieces; ++i) {
    ok = mmap(base + i * kPiece, kPiece, PROT_READ, MAP_SHARED | MAP_FIXED, fd,
              0) != MAP_FAILED;
  }
  if (fd >= 0) {
    // The mappings keep the memory file alive without the descriptor.
    close(fd);
  }
  char* last = base + pieces * kPiece;
  ok = ok && mmap(last, tail, PROT_READ | PROT_WRITE,
                  MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED;
  if (!ok) {
    munmap(area, total);
    mapped_ = 0;
    return;
  }
  std::memset(last, 'a', rest);
  last[rest] = '\0';
  text_ = base;
}

LongText::~LongText() {
  if (text_ != nullptr) {
    munmap(text_, mapped_);
  }
}

}  // namespace wendrel::testing
