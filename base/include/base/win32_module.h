// Where a loaded module lies, on Windows.
#ifndef WENDREL_BASE_WIN32_MODULE_H_
#define WENDREL_BASE_WIN32_MODULE_H_

#include <windows.h>

#include <optional>
#include <string>

namespace wendrel::base {

// The module whose code or data holds `address`, without taking a reference
// (the caller's own module stays loaded while its code runs); null when
// there is none.
HMODULE ModuleOf(const void* address);

// The whole path of `module` (null: the program's file). The buffer grows
// until the name fits, since a cut path would name another file; nullopt
// when the system gives no name.
std::optional<std::wstring> ModuleFileName(HMODULE module);

}  // namespace wendrel::base

#endif  // WENDREL_BASE_WIN32_MODULE_H_
