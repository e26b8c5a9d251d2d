#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#include <bcrypt.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "system/system_files.h"
#include "text/wide_text.h"

namespace pyx {

int OpenForReading(const std::string& path) {
  const std::wstring wide = WideFromUtf8(path);
  // An empty wide text from a path that is not empty means the path was not UTF-8. It is refused
  // here; a truly empty path is left to _wopen to reject.
  if (wide.empty() && !path.empty()) {
    errno = EINVAL;
    return -1;
  }
  return _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

namespace {

// The system's message for a Windows error code, in UTF-8.
std::string WindowsErrorText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out;
  if (n != 0 && text != nullptr) {
    out = Utf8FromWide(std::wstring_view(text, n));
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' ||
                            out.back() == ' ' || out.back() == '.')) {
      out.pop_back();
    }
  }
  if (text != nullptr) {
    LocalFree(text);
  }
  return out.empty() ? "Windows error " + std::to_string(code) : out;
}

std::string LastErrorText() { return WindowsErrorText(GetLastError()); }

// A CRT descriptor owning `h`; closes `h` and gives -1 when there is none.
int DescriptorOf(HANDLE h, int flags, std::string& why) {
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(h), flags);
  if (fd < 0) {
    why = "no descriptor for the file";
    CloseHandle(h);
  }
  return fd;
}

constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

std::string ErrnoText() { return std::strerror(errno); }

std::optional<wendrel::base::NativePath> NativePathOf(const std::string& path) {
  std::wstring wide = WideFromUtf8(path);
  if (wide.empty() && !path.empty()) {
    return std::nullopt;
  }
  return wide;
}

int DescriptorOf(wendrel::base::InputFile file) {
  std::string why;
  const std::intptr_t h = file.Release();
  return h == -1 ? -1
                 : DescriptorOf(reinterpret_cast<HANDLE>(h),
                                _O_RDONLY | _O_BINARY, why);
}

std::string SystemErrorText(int code) {
  return WindowsErrorText(static_cast<DWORD>(code));
}

WriteTarget ClassifyWriteTarget(const std::string& path) {
  const std::wstring wide = WideFromUtf8(path);
  if (wide.empty()) {
    return WriteTarget::kReplace;  // the create says why
  }
  // The link itself, not what it leads to: the replacement moves over the
  // link.
  const HANDLE h = CreateFileW(
      wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return WriteTarget::kReplace;
  }
  WriteTarget kind = WriteTarget::kThrough;  // NUL, CON, a pipe
  if (GetFileType(h) == FILE_TYPE_DISK) {
    BY_HANDLE_FILE_INFORMATION info{};
    kind = GetFileInformationByHandle(h, &info) &&
                   (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
               ? WriteTarget::kFolder
               : WriteTarget::kReplace;
  }
  CloseHandle(h);
  return kind;
}

int OpenForWritingThrough(const std::string& path, std::string& why) {
  const std::wstring wide = WideFromUtf8(path);
  const HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    why = LastErrorText();
    return -1;
  }
  return DescriptorOf(h, _O_WRONLY | _O_BINARY, why);
}

// 0 stays standard input; a larger number is taken as the value of an inherited Win32 handle and
// wrapped in a descriptor. From then on the descriptor owns the handle, and closing it closes
// both.
int DescriptorFromOption(int n) {
  if (n == 0) {
    return 0;
  }
  if (n < 0) {
    return -1;
  }
  HANDLE h = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(n));
  DWORD flags = 0;
  if (!GetHandleInformation(h, &flags)) {
    return -1;
  }
  return _open_osfhandle(reinterpret_cast<std::intptr_t>(h),
                         _O_RDONLY | _O_BINARY);
}

namespace {

// _read and _write take an unsigned count but return an int, so one call moves at most 0x40000000
// bytes (1 GiB). Callers must loop until their data is done.
unsigned int Chunk(std::size_t size) {
  return size > 0x40000000 ? 0x40000000u : static_cast<unsigned int>(size);
}

}  // namespace

long ReadSome(int fd, void* buf, std::size_t size) {
  return _read(fd, buf, Chunk(size));
}

long WriteSome(int fd, const void* data, std::size_t size) {
  return _write(fd, data, Chunk(size));
}

bool IsTerminal(int fd) { return _isatty(fd) != 0; }

bool CanRead(const std::string& path) {
  const std::wstring wide = WideFromUtf8(path);
  if (wide.empty()) {
    errno = EINVAL;
    return false;
  }
  // Mode 4 asks for read permission.
  return _waccess(wide.c_str(), 4) == 0;
}

void MakePrivate(const std::string& /*path*/) {}

bool SystemRandom(void* data, std::size_t size) {
  return BCryptGenRandom(nullptr, static_cast<PUCHAR>(data),
                         static_cast<ULONG>(size),
                         BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

// The C runtime's copy and the process's block both: the Engine reads its
// settings with getenv, other code with GetEnvironmentVariable.
void SetEnvironment(const std::string& name, const std::string& value) {
  const std::wstring n = WideFromUtf8(name);
  const std::wstring v = WideFromUtf8(value);
  _wputenv_s(n.c_str(), v.c_str());
  SetEnvironmentVariableW(n.c_str(), v.c_str());
}

std::optional<std::string> GetEnvironment(const std::string& name) {
  const std::wstring n = WideFromUtf8(name);
  const wchar_t* value = _wgetenv(n.c_str());
  return value != nullptr ? std::optional<std::string>(Utf8FromWide(value))
                          : std::nullopt;
}

// An empty value takes the C runtime's copy away.
void UnsetEnvironment(const std::string& name) {
  const std::wstring n = WideFromUtf8(name);
  _wputenv_s(n.c_str(), L"");
  SetEnvironmentVariableW(n.c_str(), nullptr);
}

std::string_view StoreFoldersText() {
  return "%USERPROFILE%\\AppData\\LocalLow\\NPKI, %ProgramFiles%\\NPKI and "
         "%QOR_NPKI_DIR%";
}

}  // namespace pyx
