// An output file that appears whole or not at all: the bytes go to a new
// file beside the target, which takes the target's place (one rename) only
// once every byte is written and on the disk. Until then, and on any
// failure, the target stays as it was and the new file is removed. A device
// or a pipe named as the target (/dev/stdout, NUL) is written as it is.
#ifndef PYX_OUTPUT_FILE_H_
#define PYX_OUTPUT_FILE_H_

#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace pyx {

class OutputFile {
 public:
  // A local Failure when the file cannot be made.
  explicit OutputFile(std::string path);
  // Removes the new file unless Commit succeeded.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Local Failures naming the file: a write that fails (a full disk, a
  // file-size limit) ends the output there.
  void Write(std::string_view bytes);
  // Flushes, closes and puts the file in the target's place.
  void Commit();

 private:
  std::string path_;
  std::string tempPath_;  // empty when written through
  wendrel::base::UniqueFd fd_;
  bool committed_ = false;
};

}  // namespace pyx

#endif  // PYX_OUTPUT_FILE_H_
