// Test host for TavloDialog64.dll on Windows, the counterpart of
// dialog_host.cc: loads the Dialog library and the fake host library,
// registers the fake callbacks (whose module exports MEMFree, as
// wendrelPyx.dll does) and runs one selection on the console.
//
// dialog_host DIALOG FAKE_HOST LIST_FILE PASSWORD ALLOW_EXPIRED LOG
//   ALLOW_EXPIRED "-" passes a null pointer.
// Prints "RESULT <id>" or "RESULT-NULL", then "OUTSTANDING <n>" (answers not
// released) and "ECHO on|off|none" (the console's echo afterwards).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

template <typename T>
T Entry(HMODULE module, const char* name) {
  FARPROC p = GetProcAddress(module, name);
  if (p == nullptr) {
    std::fprintf(stderr, "missing entry %s\n",
                 IS_INTRESOURCE(name) ? "by ordinal" : name);
    std::exit(3);
  }
  T entry = nullptr;
  static_assert(sizeof entry == sizeof p);
  std::memcpy(&entry, &p, sizeof entry);
  return entry;
}

const char* EchoState() {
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: dialog_host DIALOG FAKE LIST PW ALLOW LOG\n");
    return 2;
  }
  std::ifstream in(argv[3]);
  std::stringstream list;
  list << in.rdbuf();

  HMODULE fake = LoadLibraryA(argv[2]);
  HMODULE dialog = LoadLibraryA(argv[1]);
  if (fake == nullptr || dialog == nullptr) {
    std::fprintf(stderr, "LoadLibrary: %lu\n", GetLastError());
    return 3;
  }
  using Configure = void (*)(const char*, const char*, const char*);
  using ListCallback = const char* (*)(const char*, const char*);
  using LoadCallback = char* (*)(const char*, const char*, const char*);
  using TextCallback = char* (*)(const char*);
  using Register =
      int (*)(ListCallback, LoadCallback, TextCallback, TextCallback);
  using Select = const char* (*)(const char*, const char*);
  Entry<Configure>(fake, "FakeConfigure")(list.str().c_str(), argv[4], argv[6]);
  Entry<Register>(dialog, MAKEINTRESOURCEA(3))(
      Entry<ListCallback>(fake, "FakeList"),
      Entry<LoadCallback>(fake, "FakeLoad"),
      Entry<TextCallback>(fake, "FakeRelease"),
      Entry<TextCallback>(fake, "FakeAllowExpired"));
  const std::string allow = argv[5];
  const char* result = Entry<Select>(dialog, MAKEINTRESOURCEA(2))(
      "", allow == "-" ? nullptr : allow.c_str());
  if (result != nullptr) {
    std::printf("RESULT %s\n", result);
  } else {
    std::printf("RESULT-NULL\n");
  }
  std::printf("OUTSTANDING %d\n", Entry<int (*)()>(fake, "FakeOutstanding")());
  std::printf("ECHO %s\n", EchoState());
  std::fflush(stdout);
  FreeLibrary(dialog);
  FreeLibrary(fake);
  return 0;
}
