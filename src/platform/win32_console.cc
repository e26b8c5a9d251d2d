// Diagnostic lines go to the chosen handle as raw bytes: no text mode adds
// a carriage return, so the bytes are the Linux build's. The loader's
// failure line is wide text: on a console it is written as UTF-16, so that
// a Hangul folder shows as itself; redirected, it is UTF-8.
#include <windows.h>

#include <limits>
#include <string>

#include "platform/console.h"
#include "platform/win32_wide.h"

namespace wendrel::platform {
namespace {

HANDLE TargetHandle(DiagnosticTarget target) {
  HANDLE out = nullptr;
  switch (target.sink) {
    case DiagnosticSink::kStandardOutput:
      out = GetStdHandle(STD_OUTPUT_HANDLE);
      break;
    case DiagnosticSink::kStandardError:
      out = GetStdHandle(STD_ERROR_HANDLE);
      break;
    case DiagnosticSink::kNone:
      return nullptr;
    case DiagnosticSink::kDescriptor:
      out = reinterpret_cast<HANDLE>(target.descriptor);
      break;
  }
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

const intptr_t kLargestDescriptor = std::numeric_limits<intptr_t>::max();

std::string DiagnosticSetting() {
  const wchar_t* name = L"WENDRELPYX_DIAGNOSTICS";
  wchar_t small[64];
  DWORD length = GetEnvironmentVariableW(name, small, 64);
  if (length == 0) {
    return std::string();
  }
  std::wstring wide;
  if (length < 64) {
    wide.assign(small, length);
  } else {
    // Longer than any valid value; read it whole all the same, so that the
    // parser, not a cut, decides.
    wide.resize(length);
    DWORD got = GetEnvironmentVariableW(name, wide.data(), length);
    if (got == 0 || got >= length) {
      return std::string();
    }
    wide.resize(got);
  }
  std::string utf8;
  return WideToUtf8(wide, &utf8) ? utf8 : std::string();
}

void WriteDiagnosticBytes(DiagnosticTarget target,
                          std::string_view bytes) noexcept {
  if (HANDLE out = TargetHandle(target)) {
    WriteBytes(out, bytes);
  }
}

void WriteWideDiagnosticBytes(DiagnosticTarget target,
                              std::string_view utf8) noexcept {
  HANDLE out = TargetHandle(target);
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
