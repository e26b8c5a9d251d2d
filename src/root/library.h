// Creating and deleting the library's global objects.
#ifndef WENDREL_ROOT_LIBRARY_H_
#define WENDREL_ROOT_LIBRARY_H_

#include <cstdint>

namespace wendrel {

// Process attach: the error registry and the library's folder.
void AttachProcess();
// Process detach. At process exit the companions may already have been
// finalised by the system, so nothing is called in them then.
void DetachProcess(bool processExiting);

// Initialize and Destroy, as the exports run them.
int32_t InitializeLibrary();
void DestroyLibrary();

}  // namespace wendrel

#endif  // WENDREL_ROOT_LIBRARY_H_
