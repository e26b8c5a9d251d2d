#include "stop_signals.h"

namespace tsa {

bool InstallStopSignals(int* readFd, std::string* /*error*/) {
  *readFd = -1;
  return true;
}

}  // namespace tsa
