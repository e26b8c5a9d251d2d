/*
 * Each operation is one system call; stat follows links, so a link to a folder counts as a folder.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"

namespace wendrel::platform {

PathKind QueryPath(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    // Every stat failure lands here, not only ENOENT.
    return PathKind::kMissing;
  }
  return S_ISDIR(info.st_mode) ? PathKind::kFolder : PathKind::kFile;
}

bool DeleteFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool CreateFolder(const std::string& path) {
  return mkdir(path.c_str(), 0777) == 0;
}

}  // namespace wendrel::platform
