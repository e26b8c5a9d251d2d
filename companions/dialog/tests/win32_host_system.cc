/*
 * Implements the host's system calls with the Windows loader and console functions; library
 * handles travel through the shared interface as plain pointers.
 */
#include <windows.h>

#include <cstring>
#include <string>

#include "host_system.h"

namespace tavlo::test {
namespace {

void* Address(FARPROC entry) {
  void* address = nullptr;
  static_assert(sizeof address == sizeof entry);
  // Copying the bytes avoids a cast between function and object pointers, and a null entry stays
  // null.
  std::memcpy(&address, &entry, sizeof address);
  return address;
}

}  // namespace

void* OpenLibrary(const char* path, std::string& why) {
  HMODULE library = LoadLibraryA(path);
  if (library == nullptr) {
    why = "LoadLibrary: " + std::to_string(GetLastError());
  }
  return library;
}

void CloseLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

void* EntryByName(void* library, const char* name) {
  return Address(GetProcAddress(static_cast<HMODULE>(library), name));
}

void* EntryByOrdinal(void* library, int ordinal) {
  // The ordinal travels in the low 16 bits of the name pointer, which tells GetProcAddress to
  // search by number.
  return Address(GetProcAddress(static_cast<HMODULE>(library),
                                MAKEINTRESOURCEA(ordinal)));
}

const char* EchoState() {
  // CONIN$ names the console's input even when standard input is redirected.
  HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) {
    return "none";
  }
  DWORD mode = 0;
  const bool ok = GetConsoleMode(in, &mode) != 0;
  CloseHandle(in);
  if (!ok) {
    return "none";
  }
  return (mode & ENABLE_ECHO_INPUT) != 0 ? "on" : "off";
}

}  // namespace tavlo::test
