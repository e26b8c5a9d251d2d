#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "support/test_platform.h"

namespace wendrel::testing {
namespace {

std::wstring Wide(const std::string& utf8) {
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring wide(n > 0 ? static_cast<size_t>(n) : 1, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), n);
  wide.resize(wide.size() - 1);
  return wide;
}

std::string Utf8(const std::wstring& wide) {
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0,
                              nullptr, nullptr);
  std::string text(n > 0 ? static_cast<size_t>(n) : 1, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, text.data(), n, nullptr,
                      nullptr);
  text.resize(text.size() - 1);
  return text;
}

}  // namespace

const char* const kLibraryFileName = "wendrelPyx.dll";

void* OpenModule(const std::string& path, std::string* error) {
  HMODULE module = LoadLibraryExW(Wide(path).c_str(), nullptr,
                                  LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr && error != nullptr) {
    *error = "LoadLibraryExW error " + std::to_string(GetLastError());
  }
  return module;
}

void* ModuleSymbol(void* module, const char* name) {
  if (module == nullptr) {
    return nullptr;
  }
  FARPROC entry = GetProcAddress(static_cast<HMODULE>(module), name);
  void* address = nullptr;
  std::memcpy(&address, &entry, sizeof address);
  return address;
}

void CloseModule(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }

std::string MakeTemporaryFolder(const char* prefix) {
  wchar_t temp[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) {
    return {};
  }
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring folder = std::wstring(temp) + Wide(prefix) + L"-" +
                          std::to_wstring(GetCurrentProcessId()) + L"-" +
                          std::to_wstring(++counter);
    if (CreateDirectoryW(folder.c_str(), nullptr)) {
      return Utf8(folder) + "\\";
    }
  }
  return {};
}

// The library writes to the standard output handle; _dup2 on descriptor 1
// moves that handle too.
std::string CaptureStandardOutput(const std::function<void()>& fn) {
  std::fflush(stdout);
  std::string folder = MakeTemporaryFolder("wendrel-stdout");
  std::string path = folder + "out";
  int capture = _wopen(Wide(path).c_str(),
                       _O_CREAT | _O_TRUNC | _O_RDWR | _O_BINARY, 0600);
  if (capture < 0) {
    fn();
    return {};
  }
  int saved = _dup(1);
  _dup2(capture, 1);
  fn();
  std::fflush(stdout);
  _dup2(saved, 1);
  _close(saved);
  std::string text;
  _lseek(capture, 0, SEEK_SET);
  char buffer[4096];
  int n;
  while ((n = _read(capture, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<size_t>(n));
  }
  _close(capture);
  DeleteFileW(Wide(path).c_str());
  RemoveDirectoryW(Wide(folder).c_str());
  return text;
}

// Code page 949 holds EUC-KR with the same bytes; Wine has no 51949.
bool Utf8ToEucKr(const std::string& utf8, std::string* out) {
  std::wstring wide = Wide(utf8);
  out->clear();
  if (wide.empty()) {
    return true;
  }
  BOOL usedDefault = FALSE;
  int n = WideCharToMultiByte(949, 0, wide.data(),
                              static_cast<int>(wide.size()), nullptr, 0,
                              nullptr, &usedDefault);
  if (n <= 0) {
    return false;
  }
  out->resize(static_cast<size_t>(n));
  WideCharToMultiByte(949, 0, wide.data(), static_cast<int>(wide.size()),
                      out->data(), n, nullptr, &usedDefault);
  return !usedDefault;
}

}  // namespace wendrel::testing
