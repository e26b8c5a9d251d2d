#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "handles.h"
#include "state_files.h"

namespace tsa {

struct StateLock {
  UniqueFd fd;
};

void StateLockDeleter::operator()(StateLock* lock) const { delete lock; }

bool MakeStateFolder(const std::string& folder) {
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
  const std::string temporary = path + ".tmp";
  unlink(temporary.c_str());
  UniqueFd fd(open(temporary.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                   secret ? 0600 : 0644));
  if (!fd) {
    return false;
  }
  bool ok = true;
  while (ok && !bytes.empty()) {
    const ssize_t n = write(fd.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    ok = n > 0;
    if (ok) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  ok = ok && fsync(fd.get()) == 0 && fd.Close() == 0;
  if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

StateLockHolder LockStateFile(const std::string& path) {
  UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!fd || flock(fd.get(), LOCK_EX) != 0) {
    return nullptr;
  }
  return StateLockHolder(new StateLock{std::move(fd)});
}

}  // namespace tsa
