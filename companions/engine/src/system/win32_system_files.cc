#include <windows.h>
#include <shlobj.h>

#include <cwchar>
#include <optional>
#include <string>

#include "base/module.h"
#include "base/wide_text.h"
#include "system/system_files.h"
#include "system/win32_wide.h"

namespace qor::sys {
namespace {

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// CreateFileW reports failure as INVALID_HANDLE_VALUE, which is -1, while other Windows calls use
// null; both count as no handle.
bool Valid(std::intptr_t handle) {
  return handle != -1 && handle != 0;
}

std::string LastError() { return ErrorText(GetLastError()); }

// A failed lookup gives INVALID_FILE_ATTRIBUTES, which has all bits set and would pass for a
// folder, so callers must rule it out before testing single bits.
DWORD Attributes(const std::string& path) {
  return GetFileAttributesW(WidePath(path).c_str());
}

// Empty when Windows cannot name the folder; the final FALSE means a missing folder is not
// created.
std::string SpecialFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE)) {
    return {};
  }
  return Utf8FromWide(path);
}

}  // namespace

File::~File() {
  if (Valid(handle_)) {
    CloseHandle(Handle(handle_));
  }
}

File::File(File&& other) noexcept : handle_(other.handle_) {
  // The source must give up the handle, or its destructor would close it under the new owner.
  other.handle_ = -1;
}

File& File::operator=(File&& other) noexcept {
  // Without this test, moving a File onto itself would close the handle it is about to keep.
  if (this != &other) {
    if (Valid(handle_)) {
      CloseHandle(Handle(handle_));
    }
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

// Returns the bytes read, 0 at the end of the input and -1 on failure. One call asks for at most
// 0x40000000 bytes, so the count fits the 32-bit long of Windows; a request for 3 GiB yields 1 GiB
// at most, and the caller must call again for the rest.
long File::Read(unsigned char* buffer, std::size_t size, std::string& why) {
  const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  DWORD got = 0;
  if (!ReadFile(Handle(handle_), buffer, want, &got, nullptr)) {
    // A pipe reports this once its writer has closed and the data is drained, which is an ordinary
    // end of input.
    if (GetLastError() == ERROR_BROKEN_PIPE) {
      return 0;
    }
    why = LastError();
    return -1;
  }
  return static_cast<long>(got);
}

long File::ReadAt(unsigned char* buffer, std::size_t size, std::uint64_t offset,
                  std::string& why) {
  const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  // The 64-bit offset travels in two halves: 0x100000005 becomes Offset 5 and OffsetHigh 1. On a
  // synchronous handle, such as those opened here, the read also moves the file position, so a
  // later Read continues after this range.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (!ReadFile(Handle(handle_), buffer, want, &got, &at)) {
    // With an explicit offset, a read that starts at or past the end fails with this error instead
    // of giving zero bytes.
    if (GetLastError() == ERROR_HANDLE_EOF) {
      return 0;
    }
    why = LastError();
    return -1;
  }
  return static_cast<long>(got);
}

// Joins volume serial, file index, size, last write time and change time with colons, so two
// stamps can be compared as plain text to notice another file or a changed one. Nullopt when
// either query fails, rather than a partial stamp.
std::optional<std::string> File::Stamp() const {
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandle(Handle(handle_), &info) ||
      !GetFileInformationByHandleEx(Handle(handle_), FileBasicInfo, &basic,
                                    sizeof basic)) {
    return std::nullopt;
  }
  // The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
  // High 1 and low 5 give "4294967301".
  auto join = [](DWORD high, DWORD low) {
    return std::to_string((static_cast<std::uint64_t>(high) << 32) | low);
  };
  return std::to_string(info.dwVolumeSerialNumber) + ":" +
         join(info.nFileIndexHigh, info.nFileIndexLow) + ":" +
         join(info.nFileSizeHigh, info.nFileSizeLow) + ":" +
         join(info.ftLastWriteTime.dwHighDateTime,
              info.ftLastWriteTime.dwLowDateTime) +
         ":" + std::to_string(basic.ChangeTime.QuadPart);
}

std::optional<File::Status> File::RegularStatus() const {
  BY_HANDLE_FILE_INFORMATION info{};
  LARGE_INTEGER size{};
  if (GetFileType(Handle(handle_)) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(Handle(handle_), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      !GetFileSizeEx(Handle(handle_), &size)) {
    return std::nullopt;
  }
  std::optional<std::string> stamp = Stamp();
  if (!stamp) {
    return std::nullopt;
  }
  return Status{static_cast<std::uint64_t>(size.QuadPart), std::move(*stamp)};
}

wendrel::base::NativePath NativePathOf(const std::string& path) {
  return WidePath(path);
}

std::string SystemErrorText(int code) {
  return ErrorText(static_cast<unsigned long>(code));
}

void RemoveFile(const std::string& path) {
  DeleteFileW(WidePath(path).c_str());
}

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

bool IsFolder(const std::string& path) {
  const DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsRegularFile(const std::string& path) {
  const DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES &&
         (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

std::optional<File::Status> PathStatus(const std::string& path) {
  std::string why;
  std::optional<File> file = File::OpenForReading(path, why);
  if (!file) {
    return std::nullopt;
  }
  return file->RegularStatus();
}

// Success means that the folder exists afterwards, so one that was already there counts, while a
// file of that name does not. Missing parents are not created.
bool MakeFolder(const std::string& path, int /*mode*/) {
  CreateDirectoryW(WidePath(path).c_str(), nullptr);
  return IsFolder(path);
}

std::optional<std::vector<FolderEntry>> ReadFolder(const std::string& path) {
  std::wstring pattern = WidePath(path);
  // The search needs a wildcard: "C:\data" becomes "C:\data\*", and "C:\data\" gains only the
  // star. An empty path becomes "*", the current folder.
  if (!pattern.empty() && pattern.back() != L'/' && pattern.back() != L'\\') {
    pattern.push_back(L'\\');
  }
  pattern.push_back(L'*');
  WIN32_FIND_DATAW data{};
  const HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    // An empty folder still has "." and ".."; only a drive root can be
    // readable and have no entry at all.
    if (GetLastError() == ERROR_FILE_NOT_FOUND && IsFolder(path)) {
      return std::vector<FolderEntry>();
    }
    return std::nullopt;
  }
  std::vector<FolderEntry> entries;
  do {
    if (std::wcscmp(data.cFileName, L".") == 0 ||
        std::wcscmp(data.cFileName, L"..") == 0) {
      // In a do-while loop this jumps to the condition, so FindNextFileW still moves on to the
      // next entry.
      continue;
    }
    entries.push_back({Utf8FromWide(data.cFileName),
                       (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return entries;
}

std::optional<std::string> EnvironmentText(const char* name) {
  const std::wstring wideName = WidePath(name);
  std::wstring value(256, L'\0');
  // On a fit, n excludes the terminator; otherwise it is the size needed including it. A value of
  // 300 characters first gives 301, the buffer grows to 301, and the second call returns 300. The
  // value may grow between calls, hence the repeated tries.
  for (int attempt = 0; attempt < 4; ++attempt) {
    // Zero is returned for an empty variable as well as a missing one, so a leftover error number
    // must not be mistaken for the answer.
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(wideName.c_str(), value.data(),
                                            static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
        return std::nullopt;
      }
      return std::string();
    }
    if (n < value.size()) {
      value.resize(n);
      return Utf8FromWide(value);
    }
    value.resize(n);
  }
  return std::nullopt;
}

std::string HomeFolder() { return SpecialFolder(CSIDL_PROFILE); }

std::vector<std::string> SystemCertificateFolders() {
  // Where Windows keeps NPKI stores: the user's under the profile's
  // AppData\LocalLow, the shared one under the program files folder.
  std::vector<std::string> folders;
  // A folder Windows cannot name is left out, since an empty prefix would yield a path at the root
  // of the current drive. Whether the NPKI folder exists is not checked here.
  if (const std::string profile = HomeFolder(); !profile.empty()) {
    folders.push_back(profile + "\\AppData\\LocalLow\\NPKI");
  }
  if (const std::string programs = SpecialFolder(CSIDL_PROGRAM_FILES);
      !programs.empty()) {
    folders.push_back(programs + "\\NPKI");
  }
  return folders;
}

std::optional<std::string> ProviderModuleFolder() {
  if (GetEnvironmentVariableW(L"OPENSSL_MODULES", nullptr, 0) != 0) {
    return std::nullopt;
  }
  // The folder of the Engine's own file: the module that holds this function.
  const std::optional<std::wstring> own = wendrel::base::ModuleFolderOf(
      reinterpret_cast<const void*>(&ProviderModuleFolder),
      wendrel::base::ModuleLinks::kAsLoaded);
  if (!own) {
    return std::nullopt;
  }
  const std::wstring& path = *own;
  // OpenSSL loads modules with the narrow LoadLibraryA: a folder that the
  // ANSI code page cannot spell is given by its short (8.3) name.
  std::optional<std::string> folder =
      wendrel::base::ExactCodePageFromWide(path, CP_ACP);
  if (!folder) {
    std::wstring shortPath(MAX_PATH, L'\0');
    const DWORD n = GetShortPathNameW(path.c_str(), shortPath.data(),
                                      static_cast<DWORD>(shortPath.size()));
    if (n == 0 || n >= shortPath.size()) {
      return std::nullopt;
    }
    shortPath.resize(n);
    folder = wendrel::base::ExactCodePageFromWide(shortPath, CP_ACP);
  }
  return folder;
}

}  // namespace qor::sys
