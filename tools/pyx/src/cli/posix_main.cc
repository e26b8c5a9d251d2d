#include <signal.h>

#include "cli/run.h"

int main(int argc, char** argv) {
  // A write past the file-size limit (ulimit -f) then fails with EFBIG like
  // any other failed write, and pyx removes what it had begun, instead of
  // being killed with a partial file left behind.
  signal(SIGXFSZ, SIG_IGN);
  return pyx::RunPyx(argc, argv);
}
