// What the Dialog test host does on its own system: open a library, find
// its entries, and read the terminal's (the console's) echo flag.
#ifndef TAVLO_DIALOG_TESTS_HOST_SYSTEM_H_
#define TAVLO_DIALOG_TESTS_HOST_SYSTEM_H_

#include <string>

namespace tavlo::test {

// The library at `path`, or null with the reason in `why`.
void* OpenLibrary(const char* path, std::string& why);
void CloseLibrary(void* library);

// An entry by its name (the fake host's controls) or by the ordinal the
// library calls the Dialog's entries by; null when there is none.
void* EntryByName(void* library, const char* name);
void* EntryByOrdinal(void* library, int ordinal);

// "on" or "off" for the echo flag of the process's terminal or console,
// "none" when it has none.
const char* EchoState();

}  // namespace tavlo::test

#endif  // TAVLO_DIALOG_TESTS_HOST_SYSTEM_H_
