// Child processes of the tests: tsa-server instances and one-shot commands
// such as `openssl ts -verify`.
#ifndef TSA_TESTS_PROCESSES_H_
#define TSA_TESTS_PROCESSES_H_

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tsatest {

// The tsa-server built with the tests.
const char* TsaServerPath();

// A running tsa-server on 127.0.0.1, stopped with SIGTERM when destroyed.
class ServerProcess {
 public:
  // Starts tsa-server with `args` (after --listen 127.0.0.1:0) and waits for
  // its "listening" line. Null with `error` set when it does not come.
  // Its standard error goes to `stderrPath` when that is not empty.
  static std::unique_ptr<ServerProcess> Start(
      const std::vector<std::string>& args, std::string* error,
      const std::string& stderrPath = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  uint16_t port() const { return port_; }
  std::string Url(std::string_view path) const;
  // SIGTERM and wait; the exit status (-1 when it did not exit normally).
  int Stop();

 private:
  ServerProcess(pid_t pid, uint16_t port) : pid_(pid), port_(port) {}
  pid_t pid_;
  uint16_t port_;
};

struct CommandResult {
  int exitCode = -1;
  std::string output;  // stdout and stderr together
};

CommandResult RunCommand(const std::vector<std::string>& argv);

// A loopback port with nothing listening on it.
uint16_t ClosedPort();

}  // namespace tsatest

#endif  // TSA_TESTS_PROCESSES_H_
