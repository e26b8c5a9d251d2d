#include "system/file_io.h"

#include <vector>

#include "base/input_file.h"
#include "base/replace_file.h"
#include "base/wipe.h"
#include "system/system_files.h"

namespace qor {
namespace {

using wendrel::base::FileError;
using wendrel::base::InputFile;

Failure Unreadable(const std::string& path, const FileError& error) {
  return Fail(err::kSourceFileUnreadable,
              "cannot read \"" + path + "\": " + sys::FileErrorText(error));
}

// Only regular files: a FIFO would block the read for ever, a device like
// /dev/zero never end (the open itself does not block).
InputFile OpenRegular(const std::string& path, std::uint64_t maxSize) {
  return InputFile::Open(sys::NativePathOf(path),
                         InputFile::Accept::kRegularFile, maxSize);
}

}  // namespace

Status StreamFile(const std::string& path,
                  const std::function<bool(ByteView)>& piece,
                  const Failure& pieceFailure) {
  InputFile file = OpenRegular(path, InputFile::kNoLimit);
  if (!file) {
    return Unreadable(path, file.error());
  }
  std::vector<unsigned char> buf(kStreamPiece);
  for (;;) {
    const long r = file.Read(buf.data(), buf.size());
    if (r < 0) {
      return Unreadable(path, file.error());
    }
    if (r == 0) {
      return Ok();
    }
    if (!piece(ByteView(buf.data(), static_cast<std::size_t>(r)))) {
      return pieceFailure;
    }
  }
}

Expected<SecureBytes> ReadSmallFile(const std::string& path,
                                    std::size_t maxSize) {
  InputFile file = OpenRegular(path, maxSize);
  if (!file) {
    return Unreadable(path, file.error());
  }
  SecureBytes content;
  unsigned char buf[16 * 1024];
  for (;;) {
    const long r = file.Read(buf, sizeof buf);
    if (r < 0) {
      wendrel::base::WipeBytes(buf, sizeof buf);
      return Unreadable(path, file.error());
    }
    if (r == 0) {
      wendrel::base::WipeBytes(buf, sizeof buf);
      return content;
    }
    content.insert(content.end(), buf, buf + r);
  }
}

Status ReplaceFile(const std::string& path, ByteView content) {
  if (path.empty()) {
    return Fail(err::kOutputFileUnwritable,
                "cannot write \"\": no output file name");
  }
  // What is written here is no secret: readable by others, whatever the
  // umask.
  wendrel::base::ReplaceOptions options;
  options.existing =
      wendrel::base::ReplaceOptions::Existing::kAnythingButFolder;
  options.mode = wendrel::base::ReplaceOptions::Mode::kExactly;
  options.bits = 0644;
  const FileError error = wendrel::base::ReplaceWholeFile(
      sys::NativePathOf(path),
      std::string_view(reinterpret_cast<const char*>(content.data),
                       content.size),
      options);
  if (error) {
    return Fail(err::kOutputFileUnwritable,
                "cannot write \"" + path + "\": " + sys::FileErrorText(error));
  }
  return Ok();
}

}  // namespace qor
