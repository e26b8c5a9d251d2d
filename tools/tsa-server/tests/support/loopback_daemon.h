// A server program of the system (slapd, stunnel) run by a test on a free
// loopback port, in the foreground, stopped with SIGTERM when destroyed.
#ifndef TSA_TESTS_LOOPBACK_DAEMON_H_
#define TSA_TESTS_LOOPBACK_DAEMON_H_

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tsatest {

class LoopbackDaemon {
 public:
  // Prepares the program for listening on 127.0.0.1:`port` (its
  // configuration, its data) and returns its command line; empty with
  // `error` set when that fails.
  using Prepare = std::function<std::vector<std::string>(uint16_t port,
                                                         std::string* error)>;

  // Picks a free port, spawns `prepare(port)` with standard output and error
  // appended to `logPath`, and waits until the port accepts connections.
  // The port is free when picked but not held, so a program that exits
  // before it listens is prepared and tried again on another port, a few
  // times. Null with `error` set (with the end of the log) when it never
  // listens.
  static std::unique_ptr<LoopbackDaemon> Start(const Prepare& prepare,
                                               const std::string& logPath,
                                               std::string* error);
  ~LoopbackDaemon();
  LoopbackDaemon(const LoopbackDaemon&) = delete;
  LoopbackDaemon& operator=(const LoopbackDaemon&) = delete;

  uint16_t port() const { return port_; }
  // SIGTERM and wait (SIGKILL after a while); the exit status, -1 when it
  // did not exit normally.
  int Stop();

 private:
  LoopbackDaemon(pid_t pid, uint16_t port) : pid_(pid), port_(port) {}
  pid_t pid_;
  uint16_t port_;
};

}  // namespace tsatest

#endif  // TSA_TESTS_LOOPBACK_DAEMON_H_
