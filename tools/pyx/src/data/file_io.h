// Files and standard input.
#ifndef PYX_FILE_IO_H_
#define PYX_FILE_IO_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "base/unique_fd.h"
#include "cli/args.h"

namespace pyx {

// The largest key, certificate or password file pyx reads, as the Engine
// caps the files it reads itself.
inline constexpr std::size_t kMaxMaterialFile = std::size_t{1} << 20;

// The whole file; a local Failure naming the file when it cannot be read.
std::string ReadFile(const std::string& path);
// Everything on a descriptor up to its end; a local Failure past `max`
// bytes.
std::string ReadFd(int fd, const std::string& what,
                   std::size_t max = std::string::npos);
// A key, certificate or password file, whole: only a regular file of at
// most kMaxMaterialFile bytes, opened so that a FIFO or a device cannot
// hold pyx or fill its memory. A local Failure saying why otherwise. "-"
// is standard input, up to the same size, for one such file only.
std::string ReadMaterialFile(const std::string& path);

// The same file opened, for a caller that reads only a part of it (a
// password's line).
wendrel::base::UniqueFd OpenMaterialFile(const std::string& path);

// Why a store's file cannot be read (not a regular file, larger than
// kMaxMaterialFile), or empty when it can.
std::string MaterialFileProblem(const std::string& path);

// Writes the file whole or not at all (see output_file.h); a new file is
// created 0644, an existing one keeps its permissions. "-" is standard
// output.
void WriteFile(const std::string& path, std::string_view bytes);

// The input options every data command shares.
inline constexpr OptionDef kTextOption{"text", "TEXT",
                                       "the data, given as an argument"};
inline constexpr OptionDef kInOption{
    "in", "FILE", "read the data from FILE (\"-\" for standard input)"};

// The data of --text, --in, or standard input when neither is given.
std::string ReadInput(const Args& args);
// The file --in names, "-" (standard input) when it is not given; a usage
// Failure when standard input must also carry the password or key.
std::string InputPath(const Args& args);

}  // namespace pyx

#endif  // PYX_FILE_IO_H_
