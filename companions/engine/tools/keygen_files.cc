#include "keygen_files.h"

#include <cstring>
#include <optional>

#include "keygen_system.h"
#include "system/file_io.h"
#include "system/system_files.h"

namespace qor::keygen {
namespace {

bool SameBytes(const SecureBytes& a, const SecureBytes& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

}  // namespace

Status MakeFolders(const std::string& path) {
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
  if (!content.empty() && content.back() == '\r') {
    content.pop_back();
  }
  return content;
}

}  // namespace qor::keygen
