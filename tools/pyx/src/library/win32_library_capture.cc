// The library writes its diagnostic lines to the standard output handle
// (GetStdHandle), so the handle, not a CRT descriptor, is what is moved: onto
// a temporary file that Windows deletes when its last handle closes, however
// pyx ends, so no Engine answer stays on disk. pyx keeps its own descriptor
// on the real standard output.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "library_lines.h"
#include "output.h"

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
  // Not inherited: the helpers pyx starts get their own standard output.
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
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out != nullptr && out != INVALID_HANDLE_VALUE) {
    HANDLE own = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), out, GetCurrentProcess(), &own, 0,
                        FALSE, DUPLICATE_SAME_ACCESS)) {
      const int fd =
          _open_osfhandle(reinterpret_cast<std::intptr_t>(own), _O_BINARY);
      if (fd >= 0) {
        SetOutputFd(fd);
      } else {
        CloseHandle(own);
      }
    }
  }
  gLines = MakePrivateFile();
  if (gLines == INVALID_HANDLE_VALUE) {
    // The lines still must not mix with the results.
    SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE));
    return;
  }
  SetStdHandle(STD_OUTPUT_HANDLE, gLines);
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
