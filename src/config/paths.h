// Folders and file names of the configuration files. On POSIX paths are the
// caller's bytes, "/"-separated, passed through unchanged; on Windows they
// are read and handed back in the caller's charset.
#ifndef WENDREL_CONFIG_PATHS_H_
#define WENDREL_CONFIG_PATHS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/folders.h"

namespace wendrel {

// Special folder numbers, as the default-path tables name them.
inline constexpr int kCsidlProgramFiles = platform::kFolderProgramFiles;
inline constexpr int kCsidlProfile = platform::kFolderProfile;
inline constexpr int kCsidlProgramFilesX86 = platform::kFolderProgramFilesX86;

// One default location of a configuration file.
struct DefaultConfigPath {
  int csidl;
  std::string_view folder;  // under the special folder, ending in "/"
  std::string_view baseName;
};

// The longest suffix a path export accepts, in bytes.
inline constexpr size_t kMaxSuffixLength = 63;

// The suffix argument of the path exports: null counts as empty. Returns 0,
// or 1051 for a suffix longer than kMaxSuffixLength or holding a "/" (the
// suffix names a file inside the chosen folder, never another folder).
int32_t ReadSuffix(const char* suffix, std::string* out);

// baseName, "_" and the suffix when it is not empty, then ".ini".
std::string MakeFileName(std::string_view baseName, std::string_view suffix);

// Creates every missing folder along path, from the start, at each "/";
// text after the last "/" is not a folder. True when it got to the end,
// false at the first folder that cannot be created (nothing below it is
// tried).
bool MakeDirectories(std::string_view path);

// The special folder of that number, without a trailing "/"; false when it
// is unknown.
bool GetSpecialFolder(int csidl, std::string* out);

// The special folder, "/" and the relative folder; empty when the special
// folder is unknown, so that no default path lands in the root folder.
std::string BuildSpecialFolderPath(int csidl, std::string_view relative);

// How the charset settings read the paths a caller gives and write the
// ones handed back: true for the ANSI code page (EUC-KR), false for UTF-8.
struct PathCharsets {
  bool ansiIn;
  bool ansiOut;
};

// The caller's folder or suffix bytes as the system layer's path text (on
// Windows converted from the caller's charset; elsewhere the bytes as they
// are): 0, or 1051 when they are not valid text of that charset.
int32_t ReadCallerPath(std::string_view bytes, const PathCharsets& charsets,
                       std::string* out);

// The result of a path export: a result buffer holding path in the caller's
// output charset with code 0, or null with 1101 when no path could be set
// (the code of both files).
ResultPtr PathResult(const std::string& path, const PathCharsets& charsets,
                     int32_t& code);

}  // namespace wendrel

#endif  // WENDREL_CONFIG_PATHS_H_
