// Test host for the Dialog library: loads it and the fake host library
// (which exports MEMFree, as the library does), registers the fake
// callbacks and runs one selection on the terminal (the console on
// Windows).
//
// dialog_host DIALOG FAKE_HOST LIST_FILE PASSWORD ALLOW_EXPIRED LOG [ENGINE]
//   ALLOW_EXPIRED "-" passes a null pointer. ENGINE is loaded first, as the
//   library loads the Engine before the Dialog library.
// Prints "RESULT <id>" or "RESULT-NULL", then "OUTSTANDING <n>" (answers not
// released) and "ECHO on|off|none" (the echo flag afterwards).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "host_system.h"

namespace {

using tavlo::test::EntryByName;
using tavlo::test::EntryByOrdinal;

// An entry as the function type of its definition: a call through any other
// type is undefined, and clang's sanitizer reports it.
template <typename T>
T As(void* address, const char* what) {
  if (address == nullptr) {
    std::fprintf(stderr, "missing %s\n", what);
    std::exit(3);
  }
  T entry = nullptr;
  static_assert(sizeof entry == sizeof address);
  std::memcpy(&entry, &address, sizeof entry);
  return entry;
}

template <typename T>
T Named(void* library, const char* name) {
  return As<T>(EntryByName(library, name), name);
}

template <typename T>
T Ordinal(void* library, int ordinal) {
  return As<T>(EntryByOrdinal(library, ordinal), "entry by ordinal");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7 && argc != 8) {
    std::fprintf(stderr,
                 "usage: dialog_host DIALOG FAKE LIST PW ALLOW LOG [ENGINE]\n");
    return 2;
  }
  std::ifstream in(argv[3]);
  std::stringstream list;
  list << in.rdbuf();

  std::string why;
  void* engine = argc == 8 ? tavlo::test::OpenLibrary(argv[7], why) : nullptr;
  if (argc == 8 && engine == nullptr) {
    std::fprintf(stderr, "cannot load the Engine: %s\n", why.c_str());
    return 3;
  }
  void* fake = tavlo::test::OpenLibrary(argv[2], why);
  void* dialog = fake != nullptr ? tavlo::test::OpenLibrary(argv[1], why)
                                 : nullptr;
  if (fake == nullptr || dialog == nullptr) {
    std::fprintf(stderr, "cannot load: %s\n", why.c_str());
    return 3;
  }
  using Configure = void (*)(const char*, const char*, const char*);
  using ListCallback = const char* (*)(const char*, const char*);
  using LoadCallback = char* (*)(const char*, const char*, const char*);
  using TextCallback = char* (*)(const char*);
  using Register =
      int (*)(ListCallback, LoadCallback, TextCallback, TextCallback);
  using Select = const char* (*)(const char*, const char*);
  Named<Configure>(fake, "FakeConfigure")(list.str().c_str(), argv[4],
                                          argv[6]);
  Ordinal<Register>(dialog, 3)(Named<ListCallback>(fake, "FakeList"),
                               Named<LoadCallback>(fake, "FakeLoad"),
                               Named<TextCallback>(fake, "FakeRelease"),
                               Named<TextCallback>(fake, "FakeAllowExpired"));
  const std::string allow = argv[5];
  const char* result = Ordinal<Select>(dialog, 2)(
      "", allow == "-" ? nullptr : allow.c_str());
  if (result != nullptr) {
    std::printf("RESULT %s\n", result);
  } else {
    std::printf("RESULT-NULL\n");
  }
  std::printf("OUTSTANDING %d\n", Named<int (*)()>(fake, "FakeOutstanding")());
  std::printf("ECHO %s\n", tavlo::test::EchoState());
  std::fflush(stdout);
  tavlo::test::CloseLibrary(dialog);
  tavlo::test::CloseLibrary(fake);
  if (engine != nullptr) {
    tavlo::test::CloseLibrary(engine);
  }
  return 0;
}
