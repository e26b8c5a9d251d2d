#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "system/system_files.h"

namespace qor::sys {
namespace {

int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

struct DirCloser {
  void operator()(DIR* d) const noexcept { closedir(d); }
};

}  // namespace

File::~File() {
  if (handle_ >= 0) {
    ::close(Fd(handle_));
  }
}

// The source is set to -1 so that its destructor does not close the descriptor now owned here.
File::File(File&& other) noexcept : handle_(other.handle_) {
  other.handle_ = -1;
}

// Closes the descriptor held so far before taking the other one. Without the self-check, a
// self-assignment would close the file and lose it.
File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) {
      ::close(Fd(handle_));
    }
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

long File::Read(unsigned char* buffer, std::size_t size, std::string& why) {
  for (;;) {
    const ssize_t r = ::read(Fd(handle_), buffer, size);
    if (r >= 0) {
      return static_cast<long>(r);
    }
    if (errno != EINTR) {
      why = std::strerror(errno);
      return -1;
    }
  }
}

long File::ReadAt(unsigned char* buffer, std::size_t size, std::uint64_t offset,
                  std::string& why) {
  for (;;) {
    const ssize_t r =
        ::pread(Fd(handle_), buffer, size, static_cast<off_t>(offset));
    if (r >= 0) {
      return static_cast<long>(r);
    }
    if (errno != EINTR) {
      why = std::strerror(errno);
      return -1;
    }
  }
}

namespace {

std::string StampOf(const struct stat& st) {
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
         std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) +
         "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
         std::to_string(st.st_ctim.tv_sec) + "." +
         std::to_string(st.st_ctim.tv_nsec);
}

}  // namespace

std::optional<std::string> File::Stamp() const {
  struct stat st {};
  if (::fstat(Fd(handle_), &st) != 0) {
    return std::nullopt;
  }
  return StampOf(st);
}

std::optional<File::Status> File::RegularStatus() const {
  struct stat st {};
  if (::fstat(Fd(handle_), &st) != 0 || !S_ISREG(st.st_mode)) {
    return std::nullopt;
  }
  return Status{static_cast<std::uint64_t>(st.st_size), StampOf(st)};
}

wendrel::base::NativePath NativePathOf(const std::string& path) { return path; }

std::string SystemErrorText(int code) { return std::strerror(code); }

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

bool IsPathSeparator(char c) { return c == '/'; }

// stat follows links, so a link to a folder counts as one. A missing or unreachable path gives
// false.
bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<File::Status> PathStatus(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return std::nullopt;
  }
  return File::Status{static_cast<std::uint64_t>(st.st_size), StampOf(st)};
}

// EEXIST may also mean that a plain file has the name, so the final check decides. Missing parent
// folders are not created, and the process umask can reduce the mode.
bool MakeFolder(const std::string& path, int mode) {
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
    return false;
  }
  return IsFolder(path);
}

std::optional<std::vector<FolderEntry>> ReadFolder(const std::string& path) {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
  if (!dir) {
    return std::nullopt;
  }
  std::vector<FolderEntry> entries;
  const std::string base = path.empty() || path.back() == '/' ? path : path + "/";
  while (const dirent* e = ::readdir(dir.get())) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) {
      continue;
    }
    // The entry's type where the folder gives it; a link or an unknown
    // type is asked about by name, the link followed.
    const bool folder = e->d_type == DT_DIR ||
                        ((e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) &&
                         IsFolder(base + e->d_name));
    entries.push_back({e->d_name, folder});
  }
  return entries;
}

std::optional<std::string> EnvironmentText(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string(value);
}

// A relative or empty HOME is ignored in favour of the password database. The strings in pw point
// into buf, so the folder is copied into the result before buf is released.
std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
    return home;
  }
  std::vector<char> buf(16 * 1024);
  struct passwd pw {};
  struct passwd* found = nullptr;
  // getpwuid_r also returns 0 when the user has no entry; only a null found shows that.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

std::vector<std::string> SystemCertificateFolders() {
  std::string home = HomeFolder();
  if (home.empty()) {
    return {};
  }
  // Trailing slashes go first, so "/home/u//" gives "/home/u/NPKI". The size test keeps a home of
  // "/" from becoming empty.
  while (home.size() > 1 && home.back() == '/') {
    home.pop_back();
  }
  return {home + "/NPKI"};
}

std::optional<std::string> ProviderModuleFolder() { return std::nullopt; }

}  // namespace qor::sys
