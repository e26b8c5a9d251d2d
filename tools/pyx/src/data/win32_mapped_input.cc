#include <errno.h>
#include <io.h>
#include <string.h>
#include <windows.h>

#include <cstdint>

#include "base/unique_fd.h"
#include "cli/failure.h"
#include "data/mapped_input.h"
#include "system/system_files.h"

namespace pyx {
namespace {

// Closes a file mapping handle when it goes; the view keeps the mapping.
struct MappingHandle {
  HANDLE h;
  ~MappingHandle() {
    if (h != nullptr) {
      CloseHandle(h);
    }
  }
};

}  // namespace

std::unique_ptr<MappedInput> MappedInput::Map(const std::string& path) {
  wendrel::base::UniqueFd fd(OpenForReading(path));
  if (fd.get() < 0) {
    LocalError("cannot open " + path + ": " + strerror(errno));
  }
  HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd.get()));
  LARGE_INTEGER fileSize{};
  if (file == INVALID_HANDLE_VALUE || GetFileType(file) != FILE_TYPE_DISK ||
      !GetFileSizeEx(file, &fileSize) || fileSize.QuadPart <= 0 ||
      static_cast<std::uintmax_t>(fileSize.QuadPart) >= SIZE_MAX / 2) {
    return nullptr;
  }
  const std::size_t size = static_cast<std::size_t>(fileSize.QuadPart);
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  // A view ends with the file's last page, whose bytes past the end of the
  // file read as zeros. A file that fills its last page has no such byte:
  // it is read instead.
  if (size % info.dwPageSize == 0) {
    return nullptr;
  }
  MappingHandle mapping{
      CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr)};
  if (mapping.h == nullptr) {
    LocalError("cannot map " + path + " (Windows error " +
               std::to_string(GetLastError()) + ")");
  }
  void* base = MapViewOfFile(mapping.h, FILE_MAP_READ, 0, 0, 0);
  if (base == nullptr) {
    LocalError("cannot map " + path + " (Windows error " +
               std::to_string(GetLastError()) + ")");
  }
  return std::unique_ptr<MappedInput>(
      new MappedInput(static_cast<const char*>(base), size, size));
}

MappedInput::~MappedInput() { UnmapViewOfFile(base_); }

}  // namespace pyx
