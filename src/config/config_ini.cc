#include "config/config_ini.h"

#include "config/paths.h"
#include "config/utf8.h"
#include "platform/files.h"

namespace wendrel {
namespace {

bool HoldsLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

bool IsWritableText(std::string_view text) {
  return !HoldsLineBreak(text) && IsValidUtf8(text);
}

// A key with "=" would read back split at it, and a line that starts with
// "[" could read back as a header: both would change other values than the
// caller's. A line break would let a value add lines of its own.
bool CanHold(const IniSections& sections) {
  for (const auto& [name, entries] : sections) {
    if (!IsWritableText(name)) {
      return false;
    }
    for (const auto& [key, value] : entries) {
      if (!IsWritableText(key) || !IsWritableText(value) ||
          key.find('=') != std::string::npos ||
          (!key.empty() && key.front() == '[')) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

ConfigIni::~ConfigIni() = default;

int32_t ConfigIni::Write(IniSections sections) {
  return WriteSections(sections, false);
}

int32_t ConfigIni::Replace(IniSections sections) {
  return WriteSections(sections, true);
}

int32_t ConfigIni::WriteSections(const IniSections& sections, bool wholeFile) {
  if (sections.empty() || fullPath.empty() || !CanHold(sections)) {
    return -1;
  }
  platform::ProfileFile file;
  // With wholeFile the old content is not loaded, so sections that are not passed in disappear on
  // save.
  if (!wholeFile && !file.Load(fullPath)) {
    return -1;
  }
  for (const auto& [name, entries] : sections) {
    file.RemoveSection(name);
    if (entries.empty()) {
      continue;
    }
    const auto& last = entries.back();
    std::string withLineFeed;
    for (const auto& entry : entries) {
      // Compares key and value, not position: in a=1, b=2, a=1 the first and third pairs both get
      // the line feed.
      if (entry == last) {
        withLineFeed.assign(entry.second).push_back('\n');
        file.WriteKey(name, entry.first, withLineFeed);
      } else {
        file.WriteKey(name, entry.first, entry.second);
      }
    }
  }
  if (file.IsEmpty()) {
    // The kind is checked first, as there may be no file at this path or something other than a
    // file.
    if (platform::QueryPath(fullPath) == platform::PathKind::kFile) {
      platform::DeleteFile(fullPath);
    }
    return 0;
  }
  return file.Save(fullPath, saveMode) ? 0 : -1;
}

IniSections ConfigIni::Read() {
  IniSections result;
  if (fullPath.empty()) {
    return result;
  }
  platform::ProfileFile file;
  if (!file.Load(fullPath)) {
    return result;
  }
  for (const std::string& name : file.SectionNames()) {
    if (!IsValidUtf8(name)) {
      continue;
    }
    for (const std::string& line : file.SectionLines(name)) {
      // "a=b=c" gives key "a" and value "b=c".
      size_t equals = line.find('=');
      if (equals == std::string::npos || !IsValidUtf8(line)) {
        continue;
      }
      // The section comes into being with its first accepted pair, so one without pairs stays out
      // of the result.
      result[name].emplace_back(line.substr(0, equals),
                                line.substr(equals + 1));
    }
  }
  return result;
}

bool ConfigIni::RemoveFile() {
  if (fullPath.empty() ||
      platform::QueryPath(fullPath) != platform::PathKind::kFile) {
    return false;
  }
  return platform::DeleteFile(fullPath);
}

std::string ConfigIni::SetPath(std::string_view newFolder,
                               std::string_view baseName,
                               std::string_view suffix) {
  if (newFolder.empty()) {
    return {};
  }
  std::string withSlash(newFolder);
  // Only the system's own separator counts as the folder's end: on Windows
  // "C:\cfg/" becomes "C:\cfg/\", as callers of the library there expect.
  if (withSlash.back() != platform::kPathSeparator) {
    withSlash.push_back(platform::kPathSeparator);
  }
  MakeDirectories(withSlash);
  folder = std::move(withSlash);
  fileName = MakeFileName(baseName, suffix);
  fullPath = folder + fileName;
  return fullPath;
}

}  // namespace wendrel
