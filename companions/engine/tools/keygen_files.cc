#include "keygen_files.h"

#include <cstring>
#include <optional>

#include "base/replace_file.h"
#include "keygen_system.h"
#include "system/file_io.h"
#include "system/system_files.h"

namespace qor::keygen {
namespace {

bool SameBytes(const SecureBytes& a, const SecureBytes& b) {
  // The empty test keeps memcmp from being given null pointers.
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

}  // namespace

Status MakeFolders(const std::string& path) {
  // Starting at 1 skips a leading separator; "a/b" tries "a", then "a/b".
  for (std::size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos < path.size() && !sys::IsPathSeparator(path[pos])) {
      continue;
    }
    const std::string part = path.substr(0, pos);
    if (!sys::MakeFolder(part, 0755)) {
      return Fail(err::kOutputFileUnwritable,
                  "cannot create " + part + ": " + LastSystemError());
    }
  }
  if (!sys::IsFolder(path)) {
    return Fail(err::kOutputFileUnwritable,
                "cannot use the folder " + path + ": " + LastSystemError());
  }
  return Ok();
}

Status WriteNewFile(const std::string& path, ByteView content, int mode) {
  // The file is replaced whole: a failure half-way leaves the old key, not
  // a part of the new one, and never writes through a link at the path.
  wendrel::base::ReplaceOptions options;
  options.existing =
      wendrel::base::ReplaceOptions::Existing::kAnythingButFolder;
  options.mode = wendrel::base::ReplaceOptions::Mode::kExactly;
  options.bits = static_cast<unsigned>(mode);
  const wendrel::base::FileError error = wendrel::base::ReplaceWholeFile(
      sys::NativePathOf(path),
      std::string_view(reinterpret_cast<const char*>(content.data),
                       content.size),
      options);
  if (error) {
    return Fail(err::kOutputFileUnwritable,
                "cannot write " + path + ": " + sys::FileErrorText(error));
  }
  return Ok();
}

Expected<SecureBytes> ReadPassword(const std::string& path) {
  SecureBytes content;
  if (!path.empty()) {
    Expected<SecureBytes> file = ReadSmallFile(path, 64 * 1024);
    if (!file) {
      return file.TakeFailure();
    }
    content = std::move(*file);
  } else {
    bool typed = false;
    content = ReadStandardInputLine("Password: ", typed);
    // A typing error would lock the key away for good: a person types the
    // new password twice.
    if (typed && !content.empty()) {
      // This second read relies on the first having stopped right after its line feed.
      const SecureBytes again = ReadStandardInputLine("Password again: ", typed);
      if (!SameBytes(content, again)) {
        return Fail(err::kInvalidArgument, "the two passwords differ");
      }
    }
  }
  for (std::size_t i = 0; i < content.size(); ++i) {
    if (content[i] == '\n') {
      content.resize(i);
      break;
    }
  }
  // After the cut at the line feed, "abc\r\nxyz" is "abc\r"; this leaves "abc".
  if (!content.empty() && content.back() == '\r') {
    content.pop_back();
  }
  return content;
}

}  // namespace qor::keygen
