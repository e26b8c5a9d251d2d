// Where the module (shared library or program) that holds an address lies,
// on every system.
#ifndef WENDREL_BASE_MODULE_H_
#define WENDREL_BASE_MODULE_H_

#include <optional>
#include <string>

namespace wendrel::base {

// A file-system path as the system spells it: UTF-16 on Windows, bytes
// elsewhere.
#ifdef _WIN32
using NativePath = std::wstring;
#else
using NativePath = std::string;
#endif

// How a module's path is given.
enum class ModuleLinks {
  // The name the module was loaded by: the one the loader matches again
  // when the module is looked up among the loaded ones.
  kAsLoaded,
  // Symbolic links resolved, so that a link to the file from another folder
  // does not stand for the folder of the file itself (the name as loaded
  // when it cannot be resolved). Windows gives the name as loaded.
  kResolved,
};

// The whole path of the module whose code or data holds `address`; nullopt
// when no loaded module holds it (the stack, the heap, a bad address) or
// the system gives no name. The program itself is named by its file, never
// by the command that started it.
std::optional<NativePath> ModulePathOf(const void* address, ModuleLinks links);

// The folder of that module, without a final separator (the root folder
// stays "/"); nullopt as for ModulePathOf, or when the path names no folder.
std::optional<NativePath> ModuleFolderOf(const void* address,
                                         ModuleLinks links);

}  // namespace wendrel::base

#endif  // WENDREL_BASE_MODULE_H_
