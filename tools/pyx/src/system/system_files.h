// The few system calls pyx makes on files and descriptors, with a POSIX and
// a Windows side (posix_system_files.cc, win32_system_files.cc). Paths are
// UTF-8 on both; Windows opens them by their wide names.
#ifndef PYX_SYSTEM_FILES_H_
#define PYX_SYSTEM_FILES_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace pyx {

// A descriptor open for reading in binary, not inherited; -1 and errno
// when it cannot be opened.
int OpenForReading(const std::string& path);

// Created (mode 0644) or emptied, for writing in binary; -1 and errno.
int CreateForWriting(const std::string& path);

// The descriptor behind `--password-fd N` and `--key-fd N`: N itself on
// POSIX; on Windows 0 is standard input and any other N is the value of a
// handle the parent let pyx inherit. -1 when N cannot name one.
int DescriptorFromOption(int n);

// The plain descriptor calls (read, write, isatty), which the
// Windows runtime names differently; the counts are those of read/write.
long ReadSome(int fd, void* buf, std::size_t size);
long WriteSome(int fd, const void* data, std::size_t size);
bool IsTerminal(int fd);

// Whether the file or folder can be read; errno when not.
bool CanRead(const std::string& path);

// Leaves a file readable by its owner only (POSIX mode 0600; on Windows
// the user's temporary folder is private by its access list already).
void MakePrivate(const std::string& path);

// Fills `data` from the system's random source; false when it fails.
bool SystemRandom(void* data, std::size_t size);

// Sets an environment variable for this process and the libraries in it.
void SetEnvironment(const std::string& name, const std::string& value);

// Where the Engine looks for the user's certificates, as a user would
// write it on this system (for messages).
std::string_view StoreFoldersText();

}  // namespace pyx

#endif  // PYX_SYSTEM_FILES_H_
