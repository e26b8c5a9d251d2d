// The library's lines in a temporary file that Windows deletes when its last
// handle closes, however pyx ends, so no Engine answer stays on disk (see
// library_lines.h). The library is given the file's handle.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "library/library_lines.h"

namespace pyx {
namespace {

HANDLE gLines = INVALID_HANDLE_VALUE;
std::uint64_t gLinesRead = 0;

HANDLE MakePrivateFile() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  if (n == 0 || n > MAX_PATH) {
    return INVALID_HANDLE_VALUE;
  }
  wchar_t name[MAX_PATH + 1];
  if (GetTempFileNameW(folder, L"pyx", 0, name) == 0) {
    return INVALID_HANDLE_VALUE;
  }
  // Not inherited: the helpers pyx starts have nothing to do with it.
  HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, TRUNCATE_EXISTING,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DeleteFileW(name);
  }
  return h;
}

}  // namespace

void CaptureLibraryLines() {
  // pyx's results are bytes: no CR before each LF on standard output.
  _setmode(1, _O_BINARY);
  if (gLines == INVALID_HANDLE_VALUE) {
    gLines = MakePrivateFile();
  }
}

std::string LibraryLinesSetting() {
  return gLines != INVALID_HANDLE_VALUE
             ? "fd:" + std::to_string(reinterpret_cast<std::uintptr_t>(gLines))
             : "stderr";
}

std::string TakeLibraryLines() {
  std::string out;
  if (gLines == INVALID_HANDLE_VALUE) {
    return out;
  }
  char buf[4096];
  while (true) {
    // The read leaves the file position at the end, where the library's
    // next line goes anyway.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(gLinesRead);
    at.OffsetHigh = static_cast<DWORD>(gLinesRead >> 32);
    DWORD n = 0;
    if (!ReadFile(gLines, buf, sizeof buf, &n, &at) || n == 0) {
      break;
    }
    out.append(buf, n);
    gLinesRead += n;
  }
  return out;
}

}  // namespace pyx
