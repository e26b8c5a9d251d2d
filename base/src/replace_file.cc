/*
 * Ties a temporary file's life to its FileReplacement: destruction and assignment abandon what the
 * object still holds, and ReplaceWholeFile runs Begin, Write and Commit in that order.
 */
#include "base/replace_file.h"

#include <utility>

namespace wendrel::base {

FileReplacement::~FileReplacement() { Abandon(); }

// The temporary name is exchanged for an empty one, since a merely moved-from string has no
// guaranteed value and the source's Abandon unlinks whatever name it finds.
FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : handle_(std::exchange(other.handle_, kClosed)),
      target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, NativePath())),
      beforeRename_(other.beforeRename_),
      error_(other.error_) {}

FileReplacement& FileReplacement::operator=(FileReplacement&& other) noexcept {
  if (this != &other) {
    Abandon();
    handle_ = std::exchange(other.handle_, kClosed);
    target_ = std::move(other.target_);
    temporary_ = std::exchange(other.temporary_, NativePath());
    beforeRename_ = other.beforeRename_;
    error_ = other.error_;
  }
  return *this;
}

FileError ReplaceWholeFile(const NativePath& path, std::string_view content,
                           const ReplaceOptions& options) {
  FileReplacement replacement = FileReplacement::Begin(path, options);
  if (replacement && replacement.Write(content)) {
    replacement.Commit();
  }
  // A failed step has left its cause here, so Commit's result needs no check.
  return replacement.error();
}

}  // namespace wendrel::base
