// Profile files on Windows are the Linux build's files byte for byte:
// UTF-8 without a byte order mark, "\n" line ends, so that a file saved by
// either build loads in the other with the same values. Files written by
// other programs load too: a UTF-8 byte order mark is skipped and UTF-16
// (little-endian, with its byte order mark, as the system's own profile
// functions write Unicode files) is read as UTF-16. ANSI files are read as
// their bytes, so only their ASCII lines come through. A save writes
// UTF-8 again.
#include <windows.h>

#include <cstring>
#include <utility>

#include "base/wipe.h"
#include "platform/profile_file.h"
#include "platform/win32_wide.h"

namespace wendrel::platform {
namespace {

// Only a test ever sets it, before the saves it is meant for.
constinit ReplaceHook gReplaceHook = nullptr;

class UniqueHandle {
 public:
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  ~UniqueHandle() { Close(); }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  // CloseHandle's own result: a write error can first show here.
  bool Close() noexcept {
    return handle_ == INVALID_HANDLE_VALUE ||
           CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0;
  }

 private:
  HANDLE handle_;
};

// Removes the temporary file of a save that did not get as far as the
// replacement.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::wstring path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    if (!path_.empty()) {
      DeleteFileW(path_.c_str());
    }
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  void Keep() { path_.clear(); }

 private:
  std::wstring path_;
};

// The content may hold an account password.
void Wipe(std::string& text) { base::WipeBytes(text.data(), text.size()); }
void Wipe(std::wstring& text) {
  base::WipeBytes(text.data(), text.size() * sizeof(wchar_t));
}

bool ReadAll(HANDLE file, std::string* out) {
  char chunk[8192];
  bool complete = true;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
      complete = false;
      break;
    }
    if (got == 0) {
      break;
    }
    out->append(chunk, got);
  }
  base::WipeBytes(chunk, sizeof chunk);
  return complete;
}

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD chunk = bytes.size() > 0x10000000 ? 0x10000000
                                            : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) ||
        written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

// The file's text as UTF-8: a UTF-8 byte order mark goes, UTF-16 with its
// byte order mark is converted (a unit that is no character becomes U+FFFD).
bool DecodeContent(std::string* content) {
  if (content->size() >= 3 &&
      std::memcmp(content->data(), "\xEF\xBB\xBF", 3) == 0) {
    content->erase(0, 3);
    return true;
  }
  if (content->size() < 2 ||
      std::memcmp(content->data(), "\xFF\xFE", 2) != 0) {
    return true;
  }
  std::wstring wide((content->size() - 2) / 2, L'\0');
  std::memcpy(wide.data(), content->data() + 2, wide.size() * 2);
  Wipe(*content);
  content->clear();
  bool converted = true;
  if (!wide.empty()) {
    int length = static_cast<int>(wide.size());
    int needed = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr,
                                     0, nullptr, nullptr);
    converted = needed > 0;
    if (converted) {
      content->resize(static_cast<size_t>(needed));
      converted = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length,
                                      content->data(), needed, nullptr,
                                      nullptr) == needed;
    }
  }
  Wipe(wide);
  return converted;
}

bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// A name no other save picks at the same time: the process, a counter and
// the clock.
std::wstring TemporaryName(const std::wstring& folder,
                           const std::wstring& name, unsigned attempt) {
  static unsigned counter = 0;
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  wchar_t unique[64];
  swprintf(unique, sizeof unique / sizeof unique[0], L".%lx.%x.%llx.tmp",
           static_cast<unsigned long>(GetCurrentProcessId()),
           ++counter + attempt,
           static_cast<unsigned long long>(now.QuadPart));
  return folder + L"." + name + unique;
}

}  // namespace

void SetReplaceHook(ReplaceHook hook) { gReplaceHook = hook; }

bool ProfileFile::Load(const std::string& path) {
  sections_.clear();
  std::wstring widePath;
  if (path.empty() || !Utf8ToWide(path, &widePath)) {
    return false;
  }
  UniqueHandle file(CreateFileW(
      widePath.c_str(), GENERIC_READ,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsOpen()) {
    return IsMissing(GetLastError());
  }
  // Only a file on disk: a pipe would block the read, a device never end.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) {
    return false;
  }
  std::string content;
  bool complete = ReadAll(file.get(), &content) && DecodeContent(&content);
  if (complete) {
    Parse(content);
  }
  Wipe(content);
  return complete;
}

// The replacement moves over the path itself, a symbolic link included. A
// new file takes the access rules of its folder: Windows has no mode to set,
// so both save modes write alike.
bool ProfileFile::Save(const std::string& path, SaveMode) const {
  std::wstring target;
  if (path.empty() || !Utf8ToWide(path, &target)) {
    return false;
  }
  DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (!IsMissing(GetLastError())) {
      return false;
    }
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  size_t separator = target.find_last_of(L"\\/");
  std::wstring folder =
      separator == std::wstring::npos ? std::wstring()
                                      : target.substr(0, separator + 1);
  std::wstring name = target.substr(folder.size());
  std::wstring temporary;
  HANDLE created = INVALID_HANDLE_VALUE;
  for (unsigned attempt = 0; attempt < 16; ++attempt) {
    temporary = TemporaryName(folder, name, attempt);
    created = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr,
                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created != INVALID_HANDLE_VALUE ||
        GetLastError() != ERROR_FILE_EXISTS) {
      break;
    }
  }
  UniqueHandle file(created);
  if (!file.IsOpen()) {
    return false;
  }
  TemporaryFile cleanup(temporary);
  std::string content = Serialise();
  bool written =
      WriteAll(file.get(), content) && FlushFileBuffers(file.get()) != 0;
  Wipe(content);
  if (!file.Close() || !written) {
    return false;
  }
  if (gReplaceHook != nullptr) {
    std::string temporaryPath;
    if (!WideToUtf8(temporary, &temporaryPath) ||
        !gReplaceHook(temporaryPath)) {
      return false;
    }
  }
  if (!MoveFileExW(temporary.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return false;
  }
  cleanup.Keep();
  return true;
}

}  // namespace wendrel::platform
