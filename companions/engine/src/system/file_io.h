// Files the Engine reads and writes: streamed in fixed-size pieces, never
// read whole, and written by replacing the target atomically.
#ifndef QOR_ENGINE_FILE_IO_H_
#define QOR_ENGINE_FILE_IO_H_

#include <cstddef>
#include <functional>
#include <string>

#include "core/bytes.h"
#include "core/expected.h"

namespace qor {

// Size of the pieces StreamFile hands over.
inline constexpr std::size_t kStreamPiece = 64 * 1024;

// Calls `piece` for each part of the file in order; a false from it stops
// the stream with `pieceFailure`. kSourceFileUnreadable when the file cannot
// be opened or read, or is not a regular file (a folder, a FIFO, a device).
Status StreamFile(const std::string& path,
                  const std::function<bool(ByteView)>& piece,
                  const Failure& pieceFailure);

// The whole content of a small file (wiped when released: key files may be
// unencrypted); kSourceFileUnreadable when it cannot be read, is not a
// regular file, or exceeds `maxSize`.
Expected<SecureBytes> ReadSmallFile(const std::string& path,
                                    std::size_t maxSize);

// Writes `content` to a temporary file beside `path`, flushes it and renames
// it over `path`: readers never see half a file. kOutputFileUnwritable on
// any failure, leaving no temporary file behind.
Status ReplaceFile(const std::string& path, ByteView content);

}  // namespace qor

#endif  // QOR_ENGINE_FILE_IO_H_
