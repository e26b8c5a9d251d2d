// Test host for the Dialog library: loads it and the fake host library,
// registers the fake callbacks and runs one selection.
//
// dialog_host DIALOG FAKE_HOST LIST_FILE PASSWORD ALLOW_EXPIRED LOG
//   ALLOW_EXPIRED "-" passes a null pointer.
// Prints "RESULT <id>" or "RESULT-NULL", then "OUTSTANDING <n>" (answers not
// released) and "ECHO on|off|none" (the terminal's echo flag afterwards).
#include <dlfcn.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

template <typename T>
T Symbol(void* handle, const char* name) {
  void* p = dlsym(handle, name);
  if (p == nullptr) {
    std::fprintf(stderr, "missing %s\n", name);
    std::exit(3);
  }
  return reinterpret_cast<T>(p);
}

const char* EchoState() {
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY);
  if (fd < 0) {
    return "none";
  }
  termios t{};
  const bool ok = tcgetattr(fd, &t) == 0;
  close(fd);
  if (!ok) {
    return "none";
  }
  return (t.c_lflag & ECHO) != 0 ? "on" : "off";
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

  void* fake = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
  void* dialog = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (fake == nullptr || dialog == nullptr) {
    std::fprintf(stderr, "dlopen: %s\n", dlerror());
    return 3;
  }
  using Configure = void (*)(const char*, const char*, const char*);
  using ListCallback = const char* (*)(const char*, const char*);
  using LoadCallback = char* (*)(const char*, const char*, const char*);
  using TextCallback = char* (*)(const char*);
  // The exact type of the definition: a call through any other type is
  // undefined, and clang's sanitizer reports it.
  using Register =
      int (*)(ListCallback, LoadCallback, TextCallback, TextCallback);
  using Select = const char* (*)(const char*, const char*);
  Symbol<Configure>(fake, "FakeConfigure")(list.str().c_str(), argv[4],
                                           argv[6]);
  Symbol<Register>(dialog, "ordinal_3")(
      Symbol<ListCallback>(fake, "FakeList"),
      Symbol<LoadCallback>(fake, "FakeLoad"),
      Symbol<TextCallback>(fake, "FakeRelease"),
      Symbol<TextCallback>(fake, "FakeAllowExpired"));
  const std::string allow = argv[5];
  const char* result = Symbol<Select>(dialog, "ordinal_2")(
      "", allow == "-" ? nullptr : allow.c_str());
  if (result != nullptr) {
    std::printf("RESULT %s\n", result);
  } else {
    std::printf("RESULT-NULL\n");
  }
  std::printf("OUTSTANDING %d\n", Symbol<int (*)()>(fake, "FakeOutstanding")());
  std::printf("ECHO %s\n", EchoState());
  std::fflush(stdout);
  dlclose(dialog);
  dlclose(fake);
  return 0;
}
