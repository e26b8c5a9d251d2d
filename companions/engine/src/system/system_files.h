// What the Engine asks of the operating system: files and folders by their
// UTF-8 names (opened by the wide UTF-16 name on Windows, so Hangul paths
// work there), the environment, and the folders the system keeps
// certificates in. posix_system_files.cc and win32_system_files.cc are the
// two sides; the build picks one.
#ifndef QOR_ENGINE_SYSTEM_FILES_H_
#define QOR_ENGINE_SYSTEM_FILES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/file_error.h"
#include "core/bytes.h"

namespace qor::sys {

// A file open for reading; closed when destroyed. Every failure
// leaves the reason, as a short English text, in `why`.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing file for reading without blocking (a FIFO opens at
  // once); a folder is refused.
  static std::optional<File> OpenForReading(const std::string& path,
                                            std::string& why);

  // Bytes read, 0 at the end, -1 on an error.
  long Read(unsigned char* buffer, std::size_t size, std::string& why);
  // Bytes read at `offset`, 0 at the end, -1 on an error; where Read goes
  // on afterwards is unspecified.
  long ReadAt(unsigned char* buffer, std::size_t size, std::uint64_t offset,
              std::string& why);
  // What tells this file and this version of it from others without
  // reading it: its device and number, size, and modification and change
  // times, as one text to compare; nullopt when the system will not say.
  std::optional<std::string> Stamp() const;
  // The size and stamp of a regular file in one question to the system
  // where it can answer so; nullopt for anything but a regular file, or
  // when the system will not say.
  struct Status {
    std::uint64_t size = 0;
    std::string stamp;
  };
  std::optional<Status> RegularStatus() const;

 private:
  explicit File(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = -1;
};

// The path in the form the system's file calls take: the UTF-8 bytes on
// POSIX; on Windows the wide text of UTF-8, or of the ANSI code page for a
// path that is no UTF-8.
wendrel::base::NativePath NativePathOf(const std::string& path);
// Why a file operation of base/ failed, as a short English text.
std::string FileErrorText(const wendrel::base::FileError& error);
// The system's reason for an error code (errno, or a Windows error).
std::string SystemErrorText(int code);

// Removes a file; a file that is already gone is no failure.
void RemoveFile(const std::string& path);

// '/' everywhere; '\\' too on Windows.
bool IsPathSeparator(char c);

bool IsFolder(const std::string& path);
bool IsRegularFile(const std::string& path);
// The size and stamp (as File::Stamp gives it) of the regular file at
// `path`, without opening it where the system can say so; nullopt for
// anything else.
std::optional<File::Status> PathStatus(const std::string& path);
// Creates one folder (with `mode` where folders have modes); true when it
// exists afterwards, also when it already did.
bool MakeFolder(const std::string& path, int mode = 0700);

struct FolderEntry {
  std::string name;
  bool folder = false;
};
// The entries of `path` except "." and "..", in no particular order;
// nullopt when the folder cannot be read.
std::optional<std::vector<FolderEntry>> ReadFolder(const std::string& path);

// The value of an environment variable as UTF-8; nullopt when it is unset.
std::optional<std::string> EnvironmentText(const char* name);

// The user's home folder ($HOME when absolute, else the password database;
// the profile folder on Windows); empty when unknown.
std::string HomeFolder();

// The folders the system keeps NPKI certificate stores in, the user's own
// first; they need not exist.
std::vector<std::string> SystemCertificateFolders();

// Where OpenSSL is to look for its provider modules (the legacy provider):
// nothing on POSIX, where OpenSSL's own folder and OPENSSL_MODULES apply; on
// Windows the Engine's own folder, unless OPENSSL_MODULES says otherwise.
std::optional<std::string> ProviderModuleFolder();

}  // namespace qor::sys

#endif  // QOR_ENGINE_SYSTEM_FILES_H_
