// Reading one file that the static file server serves, on the system's own
// file calls (posix_served_file.cc, win32_served_file.cc).
#ifndef TSA_SERVER_SERVED_FILE_H_
#define TSA_SERVER_SERVED_FILE_H_

#include <cstddef>
#include <string>

namespace tsa {

// Reads `path` into `*body` when it is a regular file, reached without a
// link at its end, that lies inside `root` once every link is resolved,
// and holds at most `maxBytes`. Returns 200, 404 (no such file there) or
// 500 (too large, or a read failed).
int ReadServedFile(const std::string& root, const std::string& path,
                   std::size_t maxBytes, std::string* body);

}  // namespace tsa

#endif  // TSA_SERVER_SERVED_FILE_H_
