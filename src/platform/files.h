// File-system queries and changes that the configuration files need: what a
// path names, deleting a file, creating one folder.
#ifndef WENDREL_PLATFORM_FILES_H_
#define WENDREL_PLATFORM_FILES_H_

#include <string>
#include <string_view>

namespace wendrel::platform {

// The separator the system puts between folders, and every character that
// separates folders in a path a caller gives.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
inline constexpr std::string_view kPathSeparators = "\\/";
#else
inline constexpr char kPathSeparator = '/';
inline constexpr std::string_view kPathSeparators = "/";
#endif

enum class PathKind {
  kMissing,  // nothing there, or nothing that can be looked at
  kFile,     // anything that is not a folder
  kFolder,
};

// What path names, following symbolic links.
PathKind QueryPath(const std::string& path);

// Deletes the file (or the symbolic link itself) at path; false when there
// is none or it cannot be deleted.
bool DeleteFile(const std::string& path);

// Creates one folder whose parent exists; false when it cannot be created
// (a file or folder of that name exists already, among other reasons). The
// process's umask decides the permissions, as for any new folder.
bool CreateFolder(const std::string& path);

}  // namespace wendrel::platform

#endif  // WENDREL_PLATFORM_FILES_H_
