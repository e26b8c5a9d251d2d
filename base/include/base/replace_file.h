// Files replaced in one step: the new content goes to a temporary file
// beside the target, under a random name of its own, is flushed to the disk
// and only then renamed over the target (rename on POSIX, MoveFileExW on
// Windows), so that a reader, a crash or a full disk sees the old file or
// the new one, never a part. On any failure the target stays as it was and
// the temporary file is removed. The rename replaces the path itself: a
// symbolic link there becomes the new file, and what it led to is neither
// written nor consulted. posix_replace_file.cc and win32_replace_file.cc
// are the two sides.
#ifndef WENDREL_BASE_REPLACE_FILE_H_
#define WENDREL_BASE_REPLACE_FILE_H_

#include <cstdint>
#include <string_view>

#include "base/file_error.h"

namespace wendrel::base {

// Where the binaries' rules for a replacement differ.
struct ReplaceOptions {
  // What may stand at the path before the replacement.
  enum class Existing {
    // Anything but a folder or a link to one: a FIFO or a device at the
    // path is replaced like a file.
    kAnythingButFolder,
    // Nothing, a regular file or a symbolic link (the link itself, wherever
    // it leads); a folder, a FIFO, a device or a socket is refused. On
    // Windows, where the system tells only folders apart, a folder.
    kFileOrLink,
  };
  // How the new file's permission bits are set (POSIX; Windows files take
  // the access rules of their folder).
  enum class Mode {
    // `bits` exactly, whatever the process's umask.
    kExactly,
    // `bits` less the umask, as for any file the process creates.
    kLessUmask,
  };

  Existing existing = Existing::kAnythingButFolder;
  Mode mode = Mode::kExactly;
  unsigned bits = 0600;
  // A regular file at the path passes its permission bits (0777, set
  // exactly) on to its replacement instead of `bits`; a link does not.
  bool keepExistingBits = false;
  // Fault injection for tests: called with the temporary file's path once
  // it holds the whole content, flushed and closed, right before the
  // rename. False stops the replacement there (kStopped), as a failing
  // rename would; a hook that ends the process stands for a crash.
  bool (*beforeRename)(const NativePath& temporaryPath) = nullptr;
};

// A replacement in progress, for content written in parts: Begin creates
// the temporary file, Write adds to it, Commit puts it in the target's
// place. Destroyed without a successful Commit, it removes the temporary
// file and leaves the target alone.
class FileReplacement {
 public:
  // Checks what is at `path` against the options and creates the temporary
  // file; on failure the result is empty and error() says why (kFolder,
  // kNotRegular or kSystem).
  static FileReplacement Begin(const NativePath& path,
                               const ReplaceOptions& options);

  FileReplacement() = default;
  ~FileReplacement();
  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement& operator=(FileReplacement&& other) noexcept;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  explicit operator bool() const { return handle_ != kClosed; }
  const FileError& error() const { return error_; }

  // Writes every byte; false (error() says why) when the system takes them
  // not all, as with a full disk or a file-size limit. The replacement then
  // cannot be committed.
  bool Write(std::string_view bytes);
  // Flushes and closes the temporary file and renames it over the target;
  // false (error() says why, the temporary file removed) when a step fails.
  bool Commit();

 private:
  static constexpr std::intptr_t kClosed = -1;
  void Abandon() noexcept;

  std::intptr_t handle_ = kClosed;
  NativePath target_;
  NativePath temporary_;
  bool (*beforeRename_)(const NativePath&) = nullptr;
  FileError error_;
};

// The whole replacement at once: Begin, Write and Commit. kNone on success.
// (Not ReplaceFile: windows.h makes that name a macro.)
FileError ReplaceWholeFile(const NativePath& path, std::string_view content,
                           const ReplaceOptions& options);

}  // namespace wendrel::base

#endif  // WENDREL_BASE_REPLACE_FILE_H_
