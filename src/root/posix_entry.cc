// Process attach and detach of the shared object: its load-time constructor
// and unload-time destructor.
#include "platform/process_exit.h"
#include "root/library.h"

namespace {

__attribute__((constructor)) void OnProcessAttach() {
  wendrel::AttachProcess();
  wendrel::platform::WatchProcessExit();
}

__attribute__((destructor)) void OnProcessDetach() {
  wendrel::DetachProcess(wendrel::platform::ProcessExiting());
}

}  // namespace
