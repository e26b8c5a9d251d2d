// An output file that appears whole or not at all: the bytes go to a new
// file beside the target, which takes the target's place (one rename) only
// once every byte is written and on the disk. Until then, and on any
// failure, the target stays as it was and the new file is removed. A device
// or a pipe named as the target (/dev/stdout, NUL) is written as it is.
#ifndef PYX_OUTPUT_FILE_H_
#define PYX_OUTPUT_FILE_H_

#include <string>
#include <string_view>

#include "base/file_error.h"
#include "base/replace_file.h"
#include "base/unique_fd.h"

namespace pyx {

class OutputFile {
 public:
  // A local Failure when the file cannot be made.
  explicit OutputFile(std::string path);
  // Removes the new file unless Commit succeeded.
  ~OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Local Failures naming the file: a write that fails (a full disk, a
  // file-size limit) ends the output there.
  void Write(std::string_view bytes);
  // Flushes, closes and puts the file in the target's place.
  void Commit();

 private:
  std::string path_;
  // The new file beside the target, or the device or pipe written through.
  wendrel::base::FileReplacement replacement_;
  wendrel::base::UniqueFd fd_;
};

// Why a file could not be read or replaced, for a message: the system's
// words, or the reason base/ gives (pyx's only size cap is
// kMaxMaterialFile, file_io.h).
std::string FileErrorText(const wendrel::base::FileError& error);

}  // namespace pyx

#endif  // PYX_OUTPUT_FILE_H_
