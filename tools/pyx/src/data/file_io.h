// Files and standard input.
#ifndef PYX_FILE_IO_H_
#define PYX_FILE_IO_H_

#include <string>
#include <string_view>

#include "args.h"

namespace pyx {

// The whole file; a local Failure naming the file when it cannot be read.
std::string ReadFile(const std::string& path);
// Everything on a descriptor up to its end.
std::string ReadFd(int fd, const std::string& what);
// Writes the file (created 0644 unless it exists), replacing its content.
void WriteFile(const std::string& path, std::string_view bytes);

// The input options every data command shares.
inline constexpr OptionDef kTextOption{"text", "TEXT",
                                       "the data, given as an argument"};
inline constexpr OptionDef kInOption{
    "in", "FILE", "read the data from FILE (\"-\" for standard input)"};

// The data of --text, --in, or standard input when neither is given.
std::string ReadInput(const Args& args);

}  // namespace pyx

#endif  // PYX_FILE_IO_H_
