/*
 * Maps a folder number to a path without trailing slashes. The profile folder comes from HOME if
 * that is absolute, else from the user's password entry; an unknown number fails and leaves *out
 * alone.
 */
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/folders.h"

namespace wendrel::platform {
namespace {

bool HomeFromPasswordDatabase(std::string* out) {
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no limit, hence the fallback size.
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested)
                                         : 4096);
  for (int attempt = 0; attempt < 8; ++attempt) {
    struct passwd entry;
    struct passwd* found = nullptr;
    int error =
        getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE) {
      // The entry did not fit. Starting from 4096 bytes, the eighth and last attempt has 524288.
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr || found->pw_dir == nullptr ||
        found->pw_dir[0] != '/') {
      return false;
    }
    *out = found->pw_dir;
    return true;
  }
  return false;
}

}  // namespace

bool SpecialFolder(int number, std::string* out) {
  std::string folder;
  switch (number) {
    case kFolderProfile: {
      const char* home = std::getenv("HOME");
      if (home != nullptr && home[0] == '/') {
        folder = home;
      } else if (!HomeFromPasswordDatabase(&folder)) {
        return false;
      }
      break;
    }
    case kFolderProgramFiles:
    case kFolderProgramFilesX86:
      folder = "/opt";
      break;
    default:
      return false;
  }
  // Callers add their own separator; "/home/u/" must not become
  // "/home/u//AppData".
  while (!folder.empty() && folder.back() == '/') {
    // A home of "/" ends up empty, so a caller adding "/AppData" gets "/AppData".
    folder.pop_back();
  }
  *out = std::move(folder);
  return true;
}

}  // namespace wendrel::platform
