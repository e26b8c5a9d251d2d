/*
 * Turns SIGTERM and SIGINT into a byte in a pipe, so that a loop polling descriptors can notice
 * them.
 */
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "stop_signals.h"

namespace tsa {
namespace {

int gStopWrite = -1;

void OnStopSignal(int) {
  const char byte = 1;
  // Nothing to do on failure: the pipe already holds a byte.
  [[maybe_unused]] const ssize_t n = write(gStopWrite, &byte, 1);
}

}  // namespace

bool InstallStopSignals(int* readFd, std::string* error) {
  int fds[2];
  // Non-blocking, so that a full pipe cannot hang the signal handler.
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  *readFd = fds[0];
  // Set before the handlers are installed, so that the first signal does not find it still -1.
  gStopWrite = fds[1];
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return true;
}

}  // namespace tsa
