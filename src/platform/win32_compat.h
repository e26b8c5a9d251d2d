// The few C library functions the library's sources use that the Windows C
// runtime lacks, declared as glibc declares them. The Windows build puts
// this header in front of every source (-include), so the sources stay the
// same on both systems.
#ifndef WENDREL_PLATFORM_WIN32_COMPAT_H_
#define WENDREL_PLATFORM_WIN32_COMPAT_H_

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Zeroes the bytes in a way the compiler does not remove as a dead store
// (SecureZeroMemory).
void explicit_bzero(void* bytes, size_t length);

#ifdef __cplusplus
}
#endif

#endif  // WENDREL_PLATFORM_WIN32_COMPAT_H_
