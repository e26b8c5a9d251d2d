#include "system/file_io.h"

#include <optional>
#include <vector>

#include "base/wipe.h"
#include "system/system_files.h"

namespace qor {
namespace {

Failure Unreadable(const std::string& path, const std::string& why) {
  return Fail(err::kSourceFileUnreadable,
              "cannot read \"" + path + "\": " + why);
}

// Only regular files: a FIFO would block the read for ever, a device like
// /dev/zero never end (the open itself does not block, see system_files.h).
Expected<sys::File> OpenForReading(const std::string& path) {
  std::string why;
  std::optional<sys::File> file = sys::File::OpenForReading(path, why);
  if (!file) {
    return Unreadable(path, why);
  }
  if (!file->IsRegular()) {
    return Unreadable(path, "it is not a regular file");
  }
  return std::move(*file);
}

}  // namespace

Status StreamFile(const std::string& path,
                  const std::function<bool(ByteView)>& piece,
                  const Failure& pieceFailure) {
  Expected<sys::File> file = OpenForReading(path);
  if (!file) {
    return file.TakeFailure();
  }
  std::vector<unsigned char> buf(kStreamPiece);
  std::string why;
  for (;;) {
    const long r = file->Read(buf.data(), buf.size(), why);
    if (r < 0) {
      return Unreadable(path, why);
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
  Expected<sys::File> file = OpenForReading(path);
  if (!file) {
    return file.TakeFailure();
  }
  SecureBytes content;
  unsigned char buf[16 * 1024];
  std::string why;
  for (;;) {
    const long r = file->Read(buf, sizeof buf, why);
    if (r < 0) {
      return Unreadable(path, why);
    }
    if (r == 0) {
      wendrel::base::WipeBytes(buf, sizeof buf);
      return content;
    }
    if (content.size() + static_cast<std::size_t>(r) > maxSize) {
      wendrel::base::WipeBytes(buf, sizeof buf);
      return Unreadable(path, "the file is too large");
    }
    content.insert(content.end(), buf, buf + r);
  }
}

Status ReplaceFile(const std::string& path, ByteView content) {
  auto unwritable = [&path](const std::string& why) {
    return Fail(err::kOutputFileUnwritable,
                "cannot write \"" + path + "\": " + why);
  };
  if (path.empty()) {
    return unwritable("no output file name");
  }
  if (sys::IsFolder(path)) {
    return unwritable("it is a folder");
  }
  std::string temp;
  std::string why;
  std::optional<sys::File> file =
      sys::File::CreateTemporary(path + ".", temp, why);
  if (!file) {
    return unwritable(why);
  }
  const bool written = file->WriteAll(content, why) && file->Sync(why);
  std::string closeWhy;
  const bool closed = file->Close(closeWhy);
  if (!closed || !written) {
    sys::RemoveFile(temp);
    return unwritable(written ? closeWhy : why);
  }
  if (!sys::RenameReplacing(temp, path, why)) {
    sys::RemoveFile(temp);
    return unwritable(why);
  }
  return Ok();
}

}  // namespace qor
