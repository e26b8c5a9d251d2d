// Folders and files npki-keygen writes.
#ifndef QOR_ENGINE_TOOLS_KEYGEN_FILES_H_
#define QOR_ENGINE_TOOLS_KEYGEN_FILES_H_

#include <string>

#include "core/bytes.h"
#include "core/expected.h"

namespace qor::keygen {

// Creates `path` and its missing parents.
Status MakeFolders(const std::string& path);

// Writes `content` to `path` with `mode` (keys get 0600) where files have
// modes, replacing what is there in one step.
Status WriteNewFile(const std::string& path, ByteView content, int mode);

// The first line of `path`, or of standard input when `path` is empty,
// without its line end. Wiped when released.
Expected<SecureBytes> ReadPassword(const std::string& path);

}  // namespace qor::keygen

#endif  // QOR_ENGINE_TOOLS_KEYGEN_FILES_H_
