// The special folders that the default configuration paths are built under,
// known by their Windows folder numbers.
#ifndef WENDREL_PLATFORM_FOLDERS_H_
#define WENDREL_PLATFORM_FOLDERS_H_

#include <string>

namespace wendrel::platform {

inline constexpr int kFolderProgramFiles = 38;
inline constexpr int kFolderProfile = 40;
inline constexpr int kFolderProgramFilesX86 = 42;

// The folder of that number, without a trailing "/" (the root folder is the
// empty text): the user's home folder for kFolderProfile ($HOME when it is an
// absolute path, else the home folder of the password database), /opt for
// both program files folders. False, and *out untouched, for any other number
// and when the home folder cannot be found.
bool SpecialFolder(int number, std::string* out);

}  // namespace wendrel::platform

#endif  // WENDREL_PLATFORM_FOLDERS_H_
