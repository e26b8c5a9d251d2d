// The name of a replacement's temporary file (replace_file.h).
#ifndef WENDREL_BASE_SRC_TEMPORARY_NAME_H_
#define WENDREL_BASE_SRC_TEMPORARY_NAME_H_

#include <cstddef>

#include "base/file_error.h"

namespace wendrel::base {

// How many random bytes a temporary name carries.
inline constexpr std::size_t kTemporaryNameRandom = 6;
// How many names a replacement tries before it gives up.
inline constexpr int kTemporaryNameAttempts = 100;

// A path in the folder of `path` whose name is "." + the name of `path` +
// "." + the random bytes in hex + ".tmp": hidden where a leading dot hides
// files, and told from the target by anyone who lists the folder.
// `separators` are the characters that end a folder in a path.
NativePath TemporaryBeside(const NativePath& path,
                           const NativePath::value_type* separators,
                           const unsigned char (&random)[kTemporaryNameRandom]);

}  // namespace wendrel::base

#endif  // WENDREL_BASE_SRC_TEMPORARY_NAME_H_
