// The few system calls pyx makes on files and descriptors, with a POSIX and
// a Windows side (posix_system_files.cc, win32_system_files.cc). Paths are
// UTF-8 on both; Windows opens them by their wide names.
#ifndef PYX_SYSTEM_FILES_H_
#define PYX_SYSTEM_FILES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_error.h"
#include "base/input_file.h"

namespace pyx {

// A descriptor open for reading in binary, not inherited; -1 and errno
// when it cannot be opened.
int OpenForReading(const std::string& path);

// The path in the form the system's file calls take (the UTF-8 bytes on
// POSIX, their wide text on Windows); nothing when it is not UTF-8.
std::optional<wendrel::base::NativePath> NativePathOf(const std::string& path);
// A descriptor for reading in binary that takes `file` over; -1 (and the
// file closed) when there is none.
int DescriptorOf(wendrel::base::InputFile file);
// The system's text for an error code of base/ (errno, or a Windows error).
std::string SystemErrorText(int code);

// How an output file is written.
enum class WriteTarget {
  kReplace,  // nothing there yet, a file, or a link to a file or to nothing:
             // a new file is made beside it and takes its place (a file's
             // permissions pass on to it)
  kThrough,  // a device or a pipe (or a link to one): written as it is
  kFolder,   // cannot be written
};
// What `path` names.
WriteTarget ClassifyWriteTarget(const std::string& path);

// An existing device or pipe opened for writing; -1 with `why`.
int OpenForWritingThrough(const std::string& path, std::string& why);
// The system's text for the last failure of a descriptor call (errno).
std::string ErrnoText();

// The descriptor behind `--password-fd N` and `--key-fd N`: N itself on
// POSIX; on Windows 0 is standard input and any other N is the value of a
// handle the parent let pyx inherit. -1 when N cannot name one.
int DescriptorFromOption(int n);

// The plain descriptor calls (read, write, isatty), which the
// Windows runtime names differently; the counts are those of read/write.
long ReadSome(int fd, void* buf, std::size_t size);
long WriteSome(int fd, const void* data, std::size_t size);
bool IsTerminal(int fd);

// Whether the file or folder can be read; errno when not.
bool CanRead(const std::string& path);

// Leaves a file readable by its owner only (POSIX mode 0600; on Windows
// the user's temporary folder is private by its access list already).
void MakePrivate(const std::string& path);

// Fills `data` from the system's random source; false when it fails.
bool SystemRandom(void* data, std::size_t size);

// Sets an environment variable for this process and the libraries in it.
void SetEnvironment(const std::string& name, const std::string& value);
// Its value, or nothing when it is not set.
std::optional<std::string> GetEnvironment(const std::string& name);
void UnsetEnvironment(const std::string& name);

// Where the Engine looks for the user's certificates, as a user would
// write it on this system (for messages).
std::string_view StoreFoldersText();

}  // namespace pyx

#endif  // PYX_SYSTEM_FILES_H_
