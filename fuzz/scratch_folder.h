// A folder of the fuzz process's own for the files a target writes, made
// once and removed at exit. On tmpfs where there is one: the saves sync
// every file they write, which a disk would make slow.
#ifndef WENDREL_FUZZ_SCRATCH_FOLDER_H_
#define WENDREL_FUZZ_SCRATCH_FOLDER_H_

#include <string>

namespace wendrel::fuzz {

// The folder's path, without a trailing "/"; the process aborts when no
// folder can be made, since no input could then be tried.
const std::string& ScratchFolder();

// Removes everything inside the folder, keeping the folder.
void EmptyScratchFolder();

}  // namespace wendrel::fuzz

#endif  // WENDREL_FUZZ_SCRATCH_FOLDER_H_
