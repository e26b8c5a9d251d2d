/*
 * Writes output either through a replacement file or straight into a device or pipe. The
 * constructor chooses by the kind of target and sets up just one of replacement_ and fd_; Write
 * and Commit then test fd_ to know which is in use. Callers write as often as they like and call
 * Commit once at the end, since a replacement does not take effect without it.
 */
#include "data/output_file.h"

#include <optional>

#include "cli/failure.h"
#include "cli/output.h"
#include "system/system_files.h"

namespace pyx {

using wendrel::base::FileError;

std::string FileErrorText(const FileError& error) {
  switch (error.kind) {
    // These kinds carry no wording of their own; the message comes from the system's error code
    // after the switch.
    case FileError::Kind::kNone:
    case FileError::Kind::kSystem:
    case FileError::Kind::kStopped:
      break;
    case FileError::Kind::kFolder:
      return "it is a folder";
    case FileError::Kind::kNotRegular:
      return "it is not a regular file";
    case FileError::Kind::kTooLarge:
      // The figure is fixed text that matches kMaxMaterialFile (1 << 20 bytes); if that cap
      // changes, this must change with it.
      return "it is larger than 1 MiB";
  }
  return SystemErrorText(error.code);
}

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  switch (ClassifyWriteTarget(path_)) {
    case WriteTarget::kFolder:
      LocalError("cannot write " + path_ + ": it is a folder");
    case WriteTarget::kThrough: {
      std::string why;
      // `why` receives the reason from the call and is used only when no descriptor comes back.
      fd_ = wendrel::base::UniqueFd(OpenForWritingThrough(path_, why));
      if (!fd_) {
        LocalError("cannot create " + path_ + ": " + why);
      }
      break;
    }
    case WriteTarget::kReplace: {
      const std::optional<wendrel::base::NativePath> native =
          NativePathOf(path_);
      if (!native) {
        LocalError("cannot create " + path_ + ": the name is not UTF-8");
      }
      // A new file is made as any other (0644 less the umask); the file it
      // replaces passes its permissions on (a private file stays private).
      wendrel::base::ReplaceOptions options;
      options.mode = wendrel::base::ReplaceOptions::Mode::kLessUmask;
      options.bits = 0644;
      options.keepExistingBits = true;
      replacement_ = wendrel::base::FileReplacement::Begin(*native, options);
      if (!replacement_) {
        LocalError("cannot create " + path_ + ": " +
                   FileErrorText(replacement_.error()));
      }
      break;
    }
  }
}

void OutputFile::Write(std::string_view bytes) {
  if (fd_) {
    // Bytes written through reach the device or pipe at once, so a later failure cannot take them
    // back.
    if (!WriteAll(fd_.get(), bytes)) {
      LocalError("cannot write " + path_ + ": " + ErrnoText());
    }
    return;
  }
  if (!replacement_.Write(bytes)) {
    LocalError("cannot write " + path_ + ": " +
               FileErrorText(replacement_.error()));
  }
}

void OutputFile::Commit() {
  if (fd_) {
    // The result of closing is checked because the system may report a failed write only then.
    if (fd_.Close() != 0) {
      LocalError("cannot write " + path_ + ": " + ErrnoText());
    }
    return;
  }
  if (!replacement_.Commit()) {
    LocalError("cannot write " + path_ + ": " +
               FileErrorText(replacement_.error()));
  }
}

}  // namespace pyx
