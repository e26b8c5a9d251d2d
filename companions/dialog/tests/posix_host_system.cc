/*
 * Implements the host's system calls with the dl functions for libraries and termios for the echo
 * flag.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "host_system.h"

namespace tavlo::test {

void* OpenLibrary(const char* path, std::string& why) {
  // RTLD_NOW resolves undefined functions at load, so a missing one fails here with a reason.
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    why = dlerror();
  }
  return library;
}

void CloseLibrary(void* library) { dlclose(library); }

void* EntryByName(void* library, const char* name) {
  return dlsym(library, name);
}

// Ordinal N is the symbol ordinal_N.
void* EntryByOrdinal(void* library, int ordinal) {
  return dlsym(library, ("ordinal_" + std::to_string(ordinal)).c_str());
}

const char* EchoState() {
  // The controlling terminal is opened by name, so redirected standard streams do not change the
  // answer.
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

}  // namespace tavlo::test
