// Telling process exit apart from an unload of the library.
#ifndef WENDREL_PLATFORM_PROCESS_EXIT_H_
#define WENDREL_PLATFORM_PROCESS_EXIT_H_

namespace wendrel::platform {

// Makes ProcessExiting() turn true once the process has begun to exit,
// before the system finalises the loaded objects. Called from the load-time
// constructor and again from Initialize; only the first call after each of
// the two does anything.
void WatchProcessExit();

// True from the start of process exit on; false while the library is being
// unloaded by its last dlclose (or FreeLibrary) in a running process.
bool ProcessExiting();

}  // namespace wendrel::platform

#endif  // WENDREL_PLATFORM_PROCESS_EXIT_H_
