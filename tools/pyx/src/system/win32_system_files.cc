/*
 * Carries out pyx's low-level file, random, environment and wiping calls with the C runtime and
 * Win32. Paths come in as UTF-8 and are opened by their wide form, in binary mode so that line
 * ends and Ctrl-Z bytes pass unchanged. Failures of the file calls come back as -1 or false with
 * the cause in errno.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#include <bcrypt.h>

#include <cerrno>
#include <cstdint>

#include "system_files.h"
#include "wide_text.h"
#include "wipe.h"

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

int CreateForWriting(const std::string& path) {
  const std::wstring wide = WideFromUtf8(path);
  if (wide.empty() && !path.empty()) {
    errno = EINVAL;
    return -1;
  }
  return _wopen(wide.c_str(),
                _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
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

// SecureZeroMemory is not optimised away, as a plain memset before a free could be.
void WipeBytes(void* data, std::size_t size) { SecureZeroMemory(data, size); }

std::string_view StoreFoldersText() {
  return "%USERPROFILE%\\AppData\\LocalLow\\NPKI, %ProgramFiles%\\NPKI and "
         "%QOR_NPKI_DIR%";
}

}  // namespace pyx
