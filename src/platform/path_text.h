// Paths as the caller gives and takes them, against the path text this
// system layer holds.
#ifndef WENDREL_PLATFORM_PATH_TEXT_H_
#define WENDREL_PLATFORM_PATH_TEXT_H_

#include <string>
#include <string_view>

namespace wendrel::platform {

// The caller's path bytes as the system layer's path text. On Windows the
// file calls are wide and take UTF-8 here: the bytes are read as CP949 when
// `ansi`, else as UTF-8, and refused (false, *out empty) when they are not
// valid there, since a replaced character would name another file. On
// POSIX a path is bytes: they are taken unchanged, and always true.
bool PathFromCaller(std::string_view bytes, bool ansi, std::string* out);

// A path of the system layer for the caller: on Windows in CP949 when
// `ansi` (a character without a CP949 form comes back as the system's ANSI
// calls give it), else UTF-8; on POSIX unchanged.
std::string PathForCaller(std::string_view path, bool ansi);

}  // namespace wendrel::platform

#endif  // WENDREL_PLATFORM_PATH_TEXT_H_
