// The DLL's entry point. FreeLibrary (lpReserved null) takes the library
// down fully, companions included. At process exit (lpReserved non-null)
// the system may already have unloaded the companions or ended the threads
// they rely on, so nothing is called in them then.
#include <windows.h>

#include "root/library.h"

// The C runtime's DLL start-up code calls it by this name.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason,
                               LPVOID reserved);

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason,
                               LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      // No thread notifications: the library has nothing to do for them.
      DisableThreadLibraryCalls(instance);
      wendrel::AttachProcess();
      break;
    case DLL_PROCESS_DETACH:
      wendrel::DetachProcess(reserved != nullptr);
      break;
    default:
      break;
  }
  return TRUE;
}
