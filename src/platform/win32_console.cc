// Diagnostic lines go to the standard output handle as raw bytes: no text
// mode adds a carriage return, so the bytes are the Linux build's. The
// loader's failure line is wide text: on a console it is written as UTF-16,
// so that a Hangul folder shows as itself; redirected, it is UTF-8.
#include <windows.h>

#include <string>

#include "platform/console.h"
#include "platform/win32_wide.h"

namespace wendrel::platform {
namespace {

HANDLE StandardOutput() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  return out == INVALID_HANDLE_VALUE ? nullptr : out;
}

void WriteBytes(HANDLE out, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD chunk = bytes.size() > 0x10000000 ? 0x10000000
                                            : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(out, bytes.data(), chunk, &written, nullptr) ||
        written == 0) {
      return;
    }
    bytes.remove_prefix(written);
  }
}

}  // namespace

void WriteStandardOutput(std::string_view bytes) noexcept {
  if (HANDLE out = StandardOutput()) {
    WriteBytes(out, bytes);
  }
}

void WriteWideStandardOutput(std::string_view utf8) noexcept {
  HANDLE out = StandardOutput();
  if (out == nullptr) {
    return;
  }
  DWORD mode = 0;
  if (GetConsoleMode(out, &mode)) {
    try {
      std::wstring wide;
      if (Utf8ToWide(utf8, &wide)) {
        const wchar_t* data = wide.data();
        size_t left = wide.size();
        while (left > 0) {
          DWORD chunk = left > 0x4000 ? 0x4000 : static_cast<DWORD>(left);
          DWORD written = 0;
          if (!WriteConsoleW(out, data, chunk, &written, nullptr) ||
              written == 0) {
            return;
          }
          data += written;
          left -= written;
        }
        return;
      }
    } catch (...) {
      // Out of memory: the bytes below still say it.
    }
  }
  WriteBytes(out, utf8);
}

}  // namespace wendrel::platform
