// Files opened for reading in a way that outside input cannot turn against
// the reader: the open never waits (a FIFO without a writer, a device), a
// terminal never becomes the controlling one, and what the path names is
// checked on the open file itself, so that it cannot change between the
// check and the read. posix_input_file.cc and win32_input_file.cc are the
// two sides.
#ifndef WENDREL_BASE_INPUT_FILE_H_
#define WENDREL_BASE_INPUT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <limits>

#include "base/file_error.h"

namespace wendrel::base {

class InputFile {
 public:
  // What a file must be for the open to succeed.
  enum class Accept {
    // Anything but a folder: a FIFO or a device opens too (for callers that
    // only look at the file, or check its kind themselves).
    kAnythingButFolder,
    // A regular file of at most the given size.
    kRegularFile,
  };
  static constexpr std::uint64_t kNoLimit =
      std::numeric_limits<std::uint64_t>::max();

  // Opens `path` for reading in binary, not inherited by child processes,
  // with others free to read, write, rename and delete it meanwhile. On
  // failure the result holds no file and error() says why: kFolder,
  // kNotRegular or kTooLarge (only for kRegularFile), else kSystem.
  static InputFile Open(const NativePath& path, Accept accept,
                        std::uint64_t maxSize = kNoLimit);

  InputFile() = default;
  ~InputFile();
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  explicit operator bool() const { return handle_ != kClosed; }
  const FileError& error() const { return error_; }
  // The size when the file was opened (0 for what is not a regular file).
  std::uint64_t size() const { return size_; }
  bool IsRegular() const { return regular_; }

  // The next bytes into `buffer`: their count, 0 at the end, -1 on a
  // failure (error() then says why). A file that has grown past the open's
  // limit fails with kTooLarge once it has, so that no more than the limit
  // is ever read.
  long Read(void* buffer, std::size_t size);

  // Gives the file up without closing it: the descriptor on POSIX, the
  // HANDLE on Windows; -1 when there is none.
  std::intptr_t Release();

 private:
  static constexpr std::intptr_t kClosed = -1;
  void Close();
  // The rules both systems share once the open file is known not to be a
  // folder: its size, and for kRegularFile the limit it is held to.
  void Admit(bool regular, std::uint64_t size, Accept accept,
             std::uint64_t maxSize);

  std::intptr_t handle_ = kClosed;
  FileError error_;
  std::uint64_t size_ = 0;
  std::uint64_t limit_ = kNoLimit;
  std::uint64_t read_ = 0;
  bool regular_ = false;
};

}  // namespace wendrel::base

#endif  // WENDREL_BASE_INPUT_FILE_H_
