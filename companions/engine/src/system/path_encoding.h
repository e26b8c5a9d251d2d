// Paths from the library arrive in the ANSI code page (CP949); the file
// system speaks UTF-8.
#ifndef QOR_ENGINE_PATH_ENCODING_H_
#define QOR_ENGINE_PATH_ENCODING_H_

#include <string>
#include <string_view>

namespace qor {

// The UTF-8 form of a CP949 path; the bytes as given when they are not valid
// CP949 (a caller that already speaks UTF-8, or a name in another encoding).
std::string AnsiPathToFileSystem(std::string_view path);

// Engine text (UTF-8: names from certificates, file-system paths) in the
// ANSI code page in which the library reads most answers. Characters CP949
// lacks become the system's look-alike or "?"; text that is not UTF-8 is
// kept as it is.
std::string Utf8TextToAnsi(std::string_view text);

}  // namespace qor

#endif  // QOR_ENGINE_PATH_ENCODING_H_
