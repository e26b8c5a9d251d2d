// How the server is told to stop: SIGTERM or SIGINT on POSIX make a
// descriptor readable, which Serve() watches. Windows has no such signal
// for a program without a console; there the server ends with its process
// (the program that started it ends it).
#ifndef TSA_SERVER_STOP_SIGNALS_H_
#define TSA_SERVER_STOP_SIGNALS_H_

#include <string>

namespace tsa {

// `*readFd` receives the descriptor that becomes readable on a stop
// signal, or -1 where there is none. False and `*error` on failure.
bool InstallStopSignals(int* readFd, std::string* error);

}  // namespace tsa

#endif  // TSA_SERVER_STOP_SIGNALS_H_
