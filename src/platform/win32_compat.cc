/*
 * Forwards the C-linkage wipe to the Win32 call that performs it.
 */
#include "platform/win32_compat.h"

#include <windows.h>

extern "C" void explicit_bzero(void* bytes, size_t length) {
  SecureZeroMemory(bytes, length);
}
