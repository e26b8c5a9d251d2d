// Paths as the system takes them, and why a file operation of base/ failed.
#ifndef WENDREL_BASE_FILE_ERROR_H_
#define WENDREL_BASE_FILE_ERROR_H_

#include <string>

namespace wendrel::base {

// A path in the form the system's file calls take: the bytes on POSIX, the
// UTF-16 text on Windows. Each binary turns its own paths into this form by
// its own rule (UTF-8, or the ANSI code page).
#ifdef _WIN32
using NativePath = std::wstring;
#else
using NativePath = std::string;
#endif

// Why a file could not be read or replaced; kNone when it could.
struct FileError {
  enum class Kind {
    kNone,
    kSystem,      // a system call failed: `code` is its errno or Windows error
    kFolder,      // the path names a folder
    kNotRegular,  // the path names a FIFO, a device or another non-file
    kTooLarge,    // the file is larger than the reader takes
    kStopped,     // a test's fault hook stopped the replacement
  };
  Kind kind = Kind::kNone;
  int code = 0;

  explicit operator bool() const { return kind != Kind::kNone; }
};

}  // namespace wendrel::base

#endif  // WENDREL_BASE_FILE_ERROR_H_
