#include <windows.h>

#include <filesystem>
#include <string>

#include "cli/failure.h"
#include "system/temp_dir.h"
#include "text/wide_text.h"

namespace pyx {

// Under the user's temporary folder (%TMP%, %TEMP%), which only the user
// and administrators may read; a fresh name that nobody else made first.
TempDir::TempDir(const std::string& prefix) {
  wchar_t folder[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  if (n == 0 || n > MAX_PATH) {
    LocalError("cannot find the temporary folder");
  }
  const std::wstring base =
      std::wstring(folder, n) + WideFromUtf8(prefix) + L"-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    LARGE_INTEGER tick{};
    QueryPerformanceCounter(&tick);
    const std::wstring name =
        base + std::to_wstring(GetCurrentProcessId()) + L"-" +
        std::to_wstring(static_cast<unsigned long long>(tick.QuadPart) +
                        static_cast<unsigned>(attempt));
    if (CreateDirectoryW(name.c_str(), nullptr)) {
      path_ = Utf8FromWide(name);
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      break;
    }
  }
  LocalError("cannot make a temporary folder");
}

TempDir::~TempDir() {
  if (!keep_ && !path_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(WideFromUtf8(path_)), ec);
  }
}

}  // namespace pyx
