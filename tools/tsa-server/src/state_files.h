// The file calls of the TSA's state folder, on the system's own calls
// (posix_state_files.cc, win32_state_files.cc).
#ifndef TSA_SERVER_STATE_FILES_H_
#define TSA_SERVER_STATE_FILES_H_

#include <memory>
#include <string>
#include <string_view>

namespace tsa {

// Creates `folder` and its parents (for the owner only where the system
// has modes); true when it is a folder afterwards.
bool MakeStateFolder(const std::string& folder);

bool IsRegularFile(const std::string& path);

// Writes `bytes` through a temporary file and a rename, so a reader sees
// the old file or the new one and never a part. `secret`: readable by the
// owner only where the system has modes.
bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         bool secret);

// An exclusive lock on the file `path` (created when missing), held until
// the holder goes; empty when it could not be taken.
struct StateLock;
struct StateLockDeleter {
  void operator()(StateLock* lock) const;
};
using StateLockHolder = std::unique_ptr<StateLock, StateLockDeleter>;
StateLockHolder LockStateFile(const std::string& path);

}  // namespace tsa

#endif  // TSA_SERVER_STATE_FILES_H_
