// A sectioned configuration file at a path chosen with SetPath: written from
// sections, read back into sections.
#ifndef WENDREL_CONFIG_CONFIG_INI_H_
#define WENDREL_CONFIG_CONFIG_INI_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "config/ini_sections.h"
#include "platform/profile_file.h"

namespace wendrel {

class ConfigIni {
 public:
  using SaveMode = platform::ProfileFile::SaveMode;

  // kOwnerOnly for a file that holds a password: every save leaves it at
  // mode 0600, whatever mode the old file had.
  explicit ConfigIni(SaveMode mode = SaveMode::kKeepMode)
      : saveMode(mode) {}
  virtual ~ConfigIni();
  ConfigIni(const ConfigIni&) = delete;
  ConfigIni& operator=(const ConfigIni&) = delete;

  // Writes the sections into the file at the path, in one replacement of
  // the whole file (of the path itself: a symbolic link there is replaced by
  // the new file, never written through): each section of the same name (in any ASCII case) is
  // removed first, then its pairs are written in list order; other sections
  // of the file stay. Every pair equal to the section's last pair gets a line
  // feed appended to its value, which the file shows as an empty line and
  // readers do not see. A section without pairs is only removed. Returns 0,
  // or -1 (the file untouched) for no sections, no path, an existing file
  // that cannot be read, or text the file cannot hold as written: text that
  // is not UTF-8, a line break anywhere, a key that holds "=" or starts with
  // "[". A file left with no line at all is deleted.
  virtual int32_t Write(IniSections sections);

  // The file's sections with their key=value pairs, names and texts as the
  // file holds them (UTF-8); lines without "=" are skipped, and a section
  // with no such line is left out. An empty result stands for nothing read:
  // no path, no file, a file that cannot be read. Text a hand edit left
  // that is not UTF-8 is skipped rather than guessed at: such a line, or a
  // whole section under such a header.
  virtual IniSections Read();

  // Deletes the file at the path; true when a file was deleted.
  bool RemoveFile();

  // RemoveFile followed by Write, as one replacement: the file then holds
  // only these sections, and on failure the old file stays as it was.
  int32_t Replace(IniSections sections);

  // Sets the path to folder (a "/" appended when missing), then the file
  // name MakeFileName(baseName, suffix); creates the missing folders, whose
  // failure shows when the file is written. Returns the full path, or the
  // empty text (and nothing changed) for an empty folder.
  std::string SetPath(std::string_view folder, std::string_view baseName,
                      std::string_view suffix);

  const std::string& GetFileName() const { return fileName; }
  const std::string& GetFolder() const { return folder; }
  const std::string& GetFullPath() const { return fullPath; }

 private:
  int32_t WriteSections(const IniSections& sections, bool wholeFile);

  std::string fileName;
  std::string folder;
  std::string fullPath;
  SaveMode saveMode;
};

}  // namespace wendrel

#endif  // WENDREL_CONFIG_CONFIG_INI_H_
