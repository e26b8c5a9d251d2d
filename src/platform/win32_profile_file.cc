// Profile files on Windows are the Linux build's files byte for byte:
// UTF-8 without a byte order mark, "\n" line ends, so that a file saved by
// either build loads in the other with the same values. Files written by
// other programs load too: a UTF-8 byte order mark is skipped and UTF-16
// (little-endian, with its byte order mark, as the system's own profile
// functions write Unicode files) is read as UTF-16. ANSI files are read as
// their bytes, so only their ASCII lines come through. A save writes
// UTF-8 again.
#include <windows.h>

#include <cstring>
#include <string>

#include "base/input_file.h"
#include "base/replace_file.h"
#include "base/wide_text.h"
#include "base/wipe.h"
#include "platform/profile_file.h"
#include "platform/win32_wide.h"

namespace wendrel::platform {
namespace {

// Only a test ever sets it, before the saves it is meant for.
constinit ReplaceHook gReplaceHook = nullptr;

// The content may hold an account password.
void Wipe(std::string& text) { base::WipeBytes(text.data(), text.size()); }
void Wipe(std::wstring& text) {
  base::WipeBytes(text.data(), text.size() * sizeof(wchar_t));
}

bool ReadAll(base::InputFile& file, std::string* out) {
  char chunk[8192];
  bool complete = true;
  for (;;) {
    long got = file.Read(chunk, sizeof chunk);
    if (got < 0) {
      complete = false;
      break;
    }
    if (got == 0) {
      break;
    }
    out->append(chunk, static_cast<size_t>(got));
  }
  base::WipeBytes(chunk, sizeof chunk);
  return complete;
}

// The file's text as UTF-8: a UTF-8 byte order mark goes, UTF-16 with its
// byte order mark is converted (a unit that is no character becomes U+FFFD).
bool DecodeContent(std::string* content) {
  if (content->size() >= 3 &&
      std::memcmp(content->data(), "\xEF\xBB\xBF", 3) == 0) {
    content->erase(0, 3);
    return true;
  }
  if (content->size() < 2 ||
      std::memcmp(content->data(), "\xFF\xFE", 2) != 0) {
    return true;
  }
  std::wstring wide((content->size() - 2) / 2, L'\0');
  std::memcpy(wide.data(), content->data() + 2, wide.size() * 2);
  Wipe(*content);
  content->clear();
  bool converted = true;
  if (!wide.empty()) {
    *content = base::Utf8FromWide(wide);
    converted = !content->empty();
  }
  Wipe(wide);
  return converted;
}

bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The test's hook takes the temporary file's path in UTF-8.
bool CallReplaceHook(const std::wstring& temporary) {
  std::string temporaryPath;
  return WideToUtf8(temporary, &temporaryPath) && gReplaceHook(temporaryPath);
}

}  // namespace

void SetReplaceHook(ReplaceHook hook) { gReplaceHook = hook; }

bool ProfileFile::Load(const std::string& path) {
  sections_.clear();
  std::wstring widePath;
  if (path.empty() || !Utf8ToWide(path, &widePath)) {
    return false;
  }
  // Only a file on disk: a pipe would block the read, a device never end.
  base::InputFile file =
      base::InputFile::Open(widePath, base::InputFile::Accept::kRegularFile);
  if (!file) {
    return file.error().kind == base::FileError::Kind::kSystem &&
           IsMissing(static_cast<DWORD>(file.error().code));
  }
  std::string content;
  bool complete = ReadAll(file, &content) && DecodeContent(&content);
  if (complete) {
    Parse(content);
  }
  Wipe(content);
  return complete;
}

// The replacement moves over the path itself, a symbolic link included. A
// new file takes the access rules of its folder: Windows has no mode to set,
// so both save modes write alike.
bool ProfileFile::Save(const std::string& path, SaveMode) const {
  std::wstring target;
  if (path.empty() || !Utf8ToWide(path, &target)) {
    return false;
  }
  base::ReplaceOptions options;
  options.existing = base::ReplaceOptions::Existing::kFileOrLink;
  options.beforeRename = gReplaceHook != nullptr ? &CallReplaceHook : nullptr;
  base::FileReplacement replacement =
      base::FileReplacement::Begin(target, options);
  if (!replacement) {
    return false;
  }
  std::string content = Serialise();
  bool saved = replacement.Write(content) && replacement.Commit();
  Wipe(content);
  return saved;
}

}  // namespace wendrel::platform
