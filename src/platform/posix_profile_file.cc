#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "platform/profile_file.h"

namespace wendrel::platform {
namespace {

// Only a test ever sets it, before the saves it is meant for.
constinit ReplaceHook gReplaceHook = nullptr;

class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Close(); }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  int get() const { return fd_; }
  // close's own result: a write error can first show here.
  int Close() noexcept { return fd_ < 0 ? 0 : close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

// Removes the temporary file of a save that did not get as far as the rename.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    if (!path_.empty()) {
      unlink(path_.c_str());
    }
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  void Keep() { path_.clear(); }

 private:
  std::string path_;
};

// The content may hold an account password.
void Wipe(std::string& text) { explicit_bzero(text.data(), text.size()); }

// Locale-independent: only A to Z fold, so UTF-8 bytes never match others.
char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return AsciiLower(x) == AsciiLower(y);
  });
}

bool IsHeader(std::string_view line) {
  return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

std::string_view KeyOf(std::string_view line) {
  return line.substr(0, line.find('='));
}

bool ReadAll(int fd, std::string* out) {
  char chunk[8192];
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      explicit_bzero(chunk, sizeof chunk);
      return false;
    }
    if (got == 0) {
      explicit_bzero(chunk, sizeof chunk);
      return true;
    }
    out->append(chunk, static_cast<size_t>(got));
  }
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// A save through a symbolic link replaces the file it points to, not the
// link: the link may be how the user keeps the file elsewhere.
bool ResolveTarget(const std::string& path, std::string* target) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
    *target = path;
    return true;
  }
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) {
    return false;
  }
  *target = resolved;
  return true;
}

// Makes the rename itself durable; a failure here loses nothing that the
// rename has not already made visible.
void SyncFolder(const std::string& folder) {
  UniqueFd fd(open(folder.empty() ? "." : folder.c_str(),
                   O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.IsOpen()) {
    fsync(fd.get());
  }
}

}  // namespace

void SetReplaceHook(ReplaceHook hook) { gReplaceHook = hook; }

ProfileFile::~ProfileFile() {
  for (Section& section : sections_) {
    for (std::string& line : section.lines) {
      Wipe(line);
    }
  }
}

bool ProfileFile::Load(const std::string& path) {
  sections_.clear();
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd.IsOpen()) {
    return errno == ENOENT;
  }
  // Only a regular file: a FIFO would block the read, a device never end.
  struct stat info;
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return false;
  }
  std::string content;
  bool complete = ReadAll(fd.get(), &content);
  if (complete) {
    std::string_view rest = content;
    while (!rest.empty()) {
      size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
      }
      if (IsHeader(line)) {
        sections_.push_back(
            {std::string(line.substr(1, line.size() - 2)), true, {}});
        continue;
      }
      if (sections_.empty()) {
        sections_.push_back({std::string(), false, {}});
      }
      sections_.back().lines.emplace_back(line);
    }
  }
  Wipe(content);
  return complete;
}

void ProfileFile::RemoveSection(std::string_view section) {
  std::erase_if(sections_, [&](const Section& candidate) {
    return candidate.hasHeader &&
           EqualIgnoringAsciiCase(candidate.name, section);
  });
}

void ProfileFile::WriteKey(std::string_view section, std::string_view key,
                           std::string_view value) {
  Section* target = nullptr;
  for (Section& candidate : sections_) {
    if (candidate.hasHeader &&
        EqualIgnoringAsciiCase(candidate.name, section)) {
      target = &candidate;
      break;
    }
  }
  if (target == nullptr) {
    target = &sections_.emplace_back(Section{std::string(section), true, {}});
  }
  std::vector<std::string>& lines = target->lines;
  for (std::string& line : lines) {
    if (!line.empty() && EqualIgnoringAsciiCase(KeyOf(line), key)) {
      std::string replaced(KeyOf(line));
      replaced.append("=").append(value);
      Wipe(line);
      line = std::move(replaced);
      return;
    }
  }
  // Blank lines that end a section stay between it and the next header.
  auto position = lines.end();
  while (position != lines.begin() && (position - 1)->empty()) {
    --position;
  }
  std::string line(key);
  line.append("=").append(value);
  lines.insert(position, std::move(line));
}

std::vector<std::string> ProfileFile::SectionNames() const {
  std::vector<std::string> names;
  for (const Section& section : sections_) {
    if (section.hasHeader &&
        std::find(names.begin(), names.end(), section.name) == names.end()) {
      names.push_back(section.name);
    }
  }
  return names;
}

std::vector<std::string> ProfileFile::SectionLines(
    std::string_view section) const {
  std::vector<std::string> lines;
  for (const Section& candidate : sections_) {
    if (!candidate.hasHeader || candidate.name != section) {
      continue;
    }
    for (const std::string& line : candidate.lines) {
      if (!line.empty()) {
        lines.push_back(line);
      }
    }
  }
  return lines;
}

std::string ProfileFile::Serialise() const {
  std::string content;
  for (const Section& section : sections_) {
    if (section.hasHeader) {
      content.append("[").append(section.name).append("]\n");
    }
    for (const std::string& line : section.lines) {
      content.append(line).push_back('\n');
    }
  }
  return content;
}

bool ProfileFile::Save(const std::string& path) const {
  std::string target;
  if (path.empty() || !ResolveTarget(path, &target)) {
    return false;
  }
  mode_t mode = 0600;
  struct stat info;
  if (stat(target.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) {
      return false;
    }
    mode = info.st_mode & 07777;
  } else if (errno != ENOENT) {
    return false;
  }
  size_t slash = target.rfind('/');
  std::string folder =
      slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string name = target.substr(folder.size());
  std::string temporary = folder + "." + name + ".XXXXXX";
  UniqueFd fd(mkostemp(temporary.data(), O_CLOEXEC));
  if (!fd.IsOpen()) {
    return false;
  }
  TemporaryFile cleanup(temporary);
  std::string content = Serialise();
  bool written = fchmod(fd.get(), mode) == 0 && WriteAll(fd.get(), content) &&
                 fsync(fd.get()) == 0;
  Wipe(content);
  if (!written || fd.Close() != 0) {
    return false;
  }
  if (gReplaceHook != nullptr && !gReplaceHook(temporary)) {
    return false;
  }
  if (rename(temporary.c_str(), target.c_str()) != 0) {
    return false;
  }
  cleanup.Keep();
  SyncFolder(folder);
  return true;
}

}  // namespace wendrel::platform
