// On Windows the system tells the DLL's entry point itself whether the
// process is exiting (DLL_PROCESS_DETACH with lpReserved non-null), before
// the detach work starts: nothing needs watching.
#include "platform/process_exit.h"

namespace wendrel::platform {

void WatchProcessExit() {}

// Only the entry point decides on detach, from what the system passes it.
bool ProcessExiting() { return false; }

}  // namespace wendrel::platform
