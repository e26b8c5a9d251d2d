// Profile files: UTF-8 text of "[section]" lines, each followed by its lines
// (normally "key=value"), with "\n" line ends. A ProfileFile holds one such
// file in memory: it is loaded whole, changed with the section-removal and
// key-writing operations, and saved back in one atomic replacement, so that a
// crash or a full disk leaves either the old file or the new one.
//
// Section and key names are matched without regard to ASCII case when
// writing; the queries report names and lines byte for byte. Nothing is
// trimmed: a header is a line that starts with "[" and ends with "]", and a
// line's key is everything before its first "=". A "\r" before a line end is
// dropped on loading, so files edited with CRLF line ends read the same.
#ifndef WENDREL_PLATFORM_PROFILE_FILE_H_
#define WENDREL_PLATFORM_PROFILE_FILE_H_

#include <string>
#include <string_view>
#include <vector>

namespace wendrel::platform {

class ProfileFile {
 public:
  ProfileFile() = default;
  ~ProfileFile();
  ProfileFile(const ProfileFile&) = delete;
  ProfileFile& operator=(const ProfileFile&) = delete;

  // Replaces the content by that of the file at path, read whole. A missing
  // file reads as no content; false (and no content) when the file exists
  // but cannot be read.
  bool Load(const std::string& path);

  // Removes every section of that name, its header and all its lines.
  void RemoveSection(std::string_view section);
  // Gives key the value in the first section of that name: the first line
  // with that key becomes key=value (keeping the key's spelling in the
  // file), else the line is added after the section's last non-empty line;
  // a missing section is added at the end. The value is written as given,
  // line feeds included.
  void WriteKey(std::string_view section, std::string_view key,
                std::string_view value);

  // Every section name in file order, each exact name once.
  std::vector<std::string> SectionNames() const;
  // The non-empty lines of every section of exactly that name, in file
  // order; lines before the first header belong to no section.
  std::vector<std::string> SectionLines(std::string_view section) const;

  // True when there is no line at all.
  bool IsEmpty() const { return sections_.empty(); }

  // How a save sets the new file's mode.
  enum class SaveMode {
    // A new file gets 0600; a regular file already at the path keeps its
    // mode.
    kKeepMode,
    // Always 0600, whatever the old file's mode: for files that hold a
    // password.
    kOwnerOnly,
  };

  // Replaces the file at path with the content: a temporary file in the
  // same folder is written, synced and renamed over the path. The path
  // itself is replaced: a symbolic link there becomes a regular file of mode
  // 0600, and the file it pointed to is left alone (in a sticky shared
  // folder, a link planted by another user cannot be replaced, and the save
  // fails). False when any step fails, or when the path is a folder or
  // another kind of non-regular file; the old file is then untouched and
  // the temporary file removed.
  bool Save(const std::string& path,
            SaveMode saveMode = SaveMode::kKeepMode) const;

 private:
  struct Section {
    std::string name;
    bool hasHeader = true;
    std::vector<std::string> lines;
  };

  // Replaces the content by the lines of content ("\n" or "\r\n" ends).
  void Parse(std::string_view content);
  std::string Serialise() const;

  std::vector<Section> sections_;
};

// Fault injection for tests: called with the temporary file's path once it
// holds the whole new content, synced and closed, right before the rename.
// Returning false fails the save there, as a full disk would; a hook that
// ends the process stands for a crash. Null (the default) for none.
using ReplaceHook = bool (*)(const std::string& temporaryPath);
void SetReplaceHook(ReplaceHook hook);

}  // namespace wendrel::platform

#endif  // WENDREL_PLATFORM_PROFILE_FILE_H_
