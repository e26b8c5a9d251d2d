/* A Windows application that signs with the recording Engine and then ends
 * without Destroy, a certificate still loaded, the way ordinary programs
 * end. It loads wendrelPyx.dll with LoadLibraryW from a folder with Hangul
 * in its name below FOLDER, with the companions beside it.
 * Usage: exit_host.exe MODE FOLDER WENDRELPYX_DLL ENGINE_DLL DIALOG_DLL
 * MODE says how the process ends:
 *   return              returns from main
 *   exit                calls exit() from main
 *   thread-exitprocess  a second thread calls ExitProcess(0) while main
 *                       waits for it
 * The signature is printed with stdio, which buffers it when standard
 * output is a pipe: it reaches the reader only if the C runtime's end of
 * process runs its course (for ExitProcess, the runtime's own detach). */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

typedef uint32_t (*InitializeFn)(void);
typedef char* (*LoadFn)(const char*, const char*, const char*, const char*,
                        const char*);
typedef char* (*SignFn)(const char*, const char*);
typedef void (*MemFreeFn)(void*);

static int CopyInto(const wchar_t* folder, const char* source,
                    const wchar_t* name) {
  wchar_t from[1024];
  wchar_t to[1024];
  if (MultiByteToWideChar(CP_UTF8, 0, source, -1, from, 1024) <= 0) {
    return 0;
  }
  swprintf(to, 1024, L"%ls%ls", folder, name);
  return CopyFileW(from, to, FALSE) != 0;
}

static DWORD WINAPI ExitFromThread(LPVOID unused) {
  (void)unused;
  ExitProcess(0);
}

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: exit_host MODE FOLDER WENDRELPYX ENGINE DIALOG\n");
    return 2;
  }
  const char* mode = argv[1];
  /* Fully buffered whatever standard output is: what is printed stays in
   * the buffer until the end of the process writes it out. */
  setvbuf(stdout, NULL, _IOFBF, 1 << 16);
  wchar_t base[1024];
  wchar_t folder[1024];
  if (MultiByteToWideChar(CP_UTF8, 0, argv[2], -1, base, 1024) <= 0) {
    return 2;
  }
  /* "서명" ("signature") and a blank. */
  swprintf(folder, 1024, L"%ls\\exit \xC11C\xBA85\\", base);
  if (!CreateDirectoryW(folder, NULL) ||
      !CopyInto(folder, argv[3], L"wendrelPyx.dll") ||
      !CopyInto(folder, argv[4], L"QorModule64.dll") ||
      !CopyInto(folder, argv[5], L"TavloDialog64.dll")) {
    fprintf(stderr, "cannot lay out the folder (error %lu)\n",
            (unsigned long)GetLastError());
    return 2;
  }
  wchar_t libraryPath[1024];
  swprintf(libraryPath, 1024, L"%lswendrelPyx.dll", folder);
  HMODULE library = LoadLibraryW(libraryPath);
  if (library == NULL) {
    fprintf(stderr, "LoadLibraryW: %lu\n", (unsigned long)GetLastError());
    return 2;
  }
  InitializeFn initialize =
      (InitializeFn)(void*)GetProcAddress(library, "Initialize");
  LoadFn load = (LoadFn)(void*)GetProcAddress(library, "LoadUserKeyCert");
  SignFn sign =
      (SignFn)(void*)GetProcAddress(library, "GenerateDigitalSignature");
  MemFreeFn memFree = (MemFreeFn)(void*)GetProcAddress(library, "MEMFree");
  if (initialize == NULL || load == NULL || sign == NULL || memFree == NULL) {
    fprintf(stderr, "exports missing\n");
    return 2;
  }
  if (initialize() != 0) {
    fprintf(stderr, "Initialize failed\n");
    return 1;
  }
  char* id = load("CERT", "KEY", "", "", "password");
  char* signature = id != NULL ? sign("SHA256", "exit test") : NULL;
  if (signature == NULL) {
    fprintf(stderr, "no signature\n");
    return 1;
  }
  printf("signature: %s\n", signature);
  memFree(signature);
  memFree(id);
  /* The certificate stays loaded and Destroy is never called. */
  if (strcmp(mode, "exit") == 0) {
    exit(0);
  }
  if (strcmp(mode, "thread-exitprocess") == 0) {
    HANDLE thread = CreateThread(NULL, 0, ExitFromThread, NULL, 0, NULL);
    if (thread == NULL) {
      return 1;
    }
    WaitForSingleObject(thread, INFINITE);
    return 1; /* not reached: the other thread ends the process */
  }
  return 0;
}
