/*
 * Backs the state folder with mkdir, stat, flock and a helper that replaces whole files. The lock
 * lives as long as the descriptor inside StateLock, and the lock file itself stays on disk after
 * release.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/replace_file.h"
#include "handles.h"
#include "state_files.h"

namespace tsa {

struct StateLock {
  UniqueFd fd;
};

void StateLockDeleter::operator()(StateLock* lock) const { delete lock; }

bool MakeStateFolder(const std::string& folder) {
  // Starts at 1 to skip a leading slash: "/a/b" makes "/a", then "/a/b". EEXIST also comes back
  // for a plain file, hence the folder check at the end.
  for (std::size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos == folder.size() || folder[pos] == '/') {
      const std::string part = folder.substr(0, pos);
      if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
      }
    }
  }
  struct stat st {};
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         bool secret) {
  wendrel::base::ReplaceOptions options;
  options.mode = wendrel::base::ReplaceOptions::Mode::kLessUmask;
  options.bits = secret ? 0600 : 0644;
  // The helper's result tests true on failure, hence the negation.
  return !wendrel::base::ReplaceWholeFile(path, bytes, options);
}

StateLockHolder LockStateFile(const std::string& path) {
  UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  // LOCK_EX waits until another holder lets go.
  if (!fd || flock(fd.get(), LOCK_EX) != 0) {
    return nullptr;
  }
  return StateLockHolder(new StateLock{std::move(fd)});
}

}  // namespace tsa
