#include "data/output_file.h"

#include <errno.h>

#include "cli/failure.h"
#include "cli/output.h"
#include "system/system_files.h"

namespace pyx {

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  int mode = -1;
  std::string why;
  switch (ClassifyWriteTarget(path_, mode)) {
    case WriteTarget::kFolder:
      LocalError("cannot write " + path_ + ": it is a folder");
    case WriteTarget::kThrough:
      fd_ = wendrel::base::UniqueFd(OpenForWritingThrough(path_, why));
      break;
    case WriteTarget::kReplace:
      fd_ = wendrel::base::UniqueFd(CreateBeside(path_, mode, tempPath_, why));
      if (!fd_) {
        tempPath_.clear();
      }
      break;
  }
  if (!fd_) {
    LocalError("cannot create " + path_ + ": " + why);
  }
}

OutputFile::~OutputFile() {
  if (!committed_ && !tempPath_.empty()) {
    fd_.Close();
    RemoveFile(tempPath_);
  }
}

void OutputFile::Write(std::string_view bytes) {
  if (!WriteAll(fd_.get(), bytes)) {
    LocalError("cannot write " + path_ + ": " + ErrnoText());
  }
}

void OutputFile::Commit() {
  if (tempPath_.empty()) {
    if (fd_.Close() != 0) {
      LocalError("cannot write " + path_ + ": " + ErrnoText());
    }
    committed_ = true;
    return;
  }
  std::string why;
  if (!SyncToDisk(fd_.get(), why)) {
    LocalError("cannot write " + path_ + ": " + why);
  }
  if (fd_.Close() != 0) {
    LocalError("cannot write " + path_ + ": " + ErrnoText());
  }
  if (!RenameReplacing(tempPath_, path_, why)) {
    LocalError("cannot write " + path_ + ": " + why);
  }
  committed_ = true;
}

}  // namespace pyx
