#include "platform/process_exit.h"

namespace wendrel::platform {
namespace {

// Plain data: read by the unload-time destructor, after every exit handler.
bool gProcessExiting = false;
bool gWatchedFromLoad = false;
bool gWatchedFromInitialize = false;

// Its destructor is the exit handler. A static object rather than an
// atexit handler: the destructor is bound to this library, which some
// runtimes' atexit (the thread sanitizer's) forgets, leaving a handler in
// unmapped code after an unload.
struct ExitMarker {
  ~ExitMarker() { gProcessExiting = true; }
};

}  // namespace

// Exit handlers run in the reverse order of their registration, and the
// system's finaliser of the loaded objects is one of them, registered by the
// program's start-up code. For a library loaded by dlopen the handler that
// the load-time constructor registers comes after that finaliser and so runs
// before it. For a library linked to the program, the constructor runs before
// the start-up code: its handler would run only after the finaliser, when the
// library's destructor has already been told the process is not exiting and
// the companions' own state is gone. Initialize runs after start-up in both
// cases, so its registration always comes in time. The handlers are bound to
// this library: an unload runs them after the destructor has run.
void WatchProcessExit() {
  if (!gWatchedFromLoad) {
    gWatchedFromLoad = true;
    static ExitMarker fromLoad;
    (void)fromLoad;
  } else if (!gWatchedFromInitialize) {
    gWatchedFromInitialize = true;
    static ExitMarker fromInitialize;
    (void)fromInitialize;
  }
}

bool ProcessExiting() { return gProcessExiting; }

}  // namespace wendrel::platform
