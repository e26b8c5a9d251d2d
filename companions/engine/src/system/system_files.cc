#include "system/system_files.h"

#include "base/input_file.h"

namespace qor::sys {

using wendrel::base::FileError;
using wendrel::base::InputFile;

std::optional<File> File::OpenForReading(const std::string& path,
                                         std::string& why) {
  InputFile file = InputFile::Open(NativePathOf(path),
                                   InputFile::Accept::kAnythingButFolder);
  if (!file) {
    why = FileErrorText(file.error());
    return std::nullopt;
  }
  return File(file.Release());
}

std::string FileErrorText(const FileError& error) {
  switch (error.kind) {
    case FileError::Kind::kNone:
      break;
    case FileError::Kind::kSystem:
      return SystemErrorText(error.code);
    case FileError::Kind::kFolder:
      return "it is a folder";
    case FileError::Kind::kNotRegular:
      return "it is not a regular file";
    case FileError::Kind::kTooLarge:
      return "the file is too large";
    case FileError::Kind::kStopped:
      return "the replacement was stopped";
  }
  return {};
}

}  // namespace qor::sys
