#include <string.h>

#include <cerrno>
#include <string>

#include "base/input_file.h"
#include "base/replace_file.h"
#include "base/wipe.h"
#include "platform/profile_file.h"

namespace wendrel::platform {
namespace {

// Only a test ever sets it, before the saves it is meant for.
constinit ReplaceHook gReplaceHook = nullptr;

// The content may hold an account password.
void Wipe(std::string& text) { base::WipeBytes(text.data(), text.size()); }

bool ReadAll(base::InputFile& file, std::string* out) {
  char chunk[8192];
  for (;;) {
    long got = file.Read(chunk, sizeof chunk);
    if (got < 0) {
      base::WipeBytes(chunk, sizeof chunk);
      return false;
    }
    if (got == 0) {
      base::WipeBytes(chunk, sizeof chunk);
      return true;
    }
    out->append(chunk, static_cast<size_t>(got));
  }
}

}  // namespace

void SetReplaceHook(ReplaceHook hook) { gReplaceHook = hook; }

bool ProfileFile::Load(const std::string& path) {
  sections_.clear();
  // Only a regular file: a FIFO would block, a device never end.
  base::InputFile file =
      base::InputFile::Open(path, base::InputFile::Accept::kRegularFile);
  if (!file) {
    return file.error().kind == base::FileError::Kind::kSystem &&
           file.error().code == ENOENT;
  }
  std::string content;
  bool complete = ReadAll(file, &content);
  if (complete) {
    Parse(content);
  }
  Wipe(content);
  return complete;
}

bool ProfileFile::Save(const std::string& path, SaveMode saveMode) const {
  // A link at the path is replaced like any file, and what it points to is
  // neither written nor consulted for the mode. Following it would let
  // whoever can plant a link in a shared folder receive the content, or
  // have their file replaced.
  base::ReplaceOptions options;
  options.existing = base::ReplaceOptions::Existing::kFileOrLink;
  options.mode = base::ReplaceOptions::Mode::kExactly;
  options.bits = 0600;
  options.keepExistingBits = saveMode == SaveMode::kKeepMode;
  options.beforeRename = gReplaceHook;
  base::FileReplacement replacement =
      base::FileReplacement::Begin(path, options);
  if (!replacement) {
    return false;
  }
  std::string content = Serialise();
  bool saved = replacement.Write(content) && replacement.Commit();
  Wipe(content);
  return saved;
}

}  // namespace wendrel::platform
