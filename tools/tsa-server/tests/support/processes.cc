/*
 * Starts programs for the tests and collects what they print. Both users of Spawn get a pid and
 * the read end of a pipe: the server start reads one line from it to learn the port, while
 * RunCommand reads it to the end. Each child is then reaped through Wait, which turns its status
 * into an exit code. ClosedPort stands apart and only asks the system for a port number.
 */
#include "processes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace tsatest {
namespace {

// Limits the wait for each single byte of the first line, not the start as a whole.
constexpr int kStartTimeoutMs = 60000;

// The pointers refer to the strings in args, which must outlive the result.
std::vector<char*> Argv(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  return argv;
}

// Spawns `args` with stdout (and stderr too when `mergeStderr`) on a pipe.
pid_t Spawn(const std::vector<std::string>& args, bool mergeStderr, int* readFd,
            const std::string& stderrPath = {}) {
  int fds[2];
  // O_CLOEXEC keeps both pipe ends out of the new program. The copies made by dup2 do not inherit
  // the flag, so its output still reaches the pipe.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  if (mergeStderr) {
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  } else if (!stderrPath.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO,
                                     stderrPath.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
  }
  std::vector<char*> argv = Argv(args);
  pid_t pid = -1;
  // posix_spawnp returns the error number itself and may leave pid unspecified on failure, hence
  // the reset to -1.
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) !=
      0) {
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held this end open, a reader would never see the end of the output.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return -1;
  }
  *readFd = fds[0];
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return -1;
    }
  }
  // A child ended by a signal has no exit status and gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

const char* TsaServerPath() { return TSA_SERVER_PATH; }

std::unique_ptr<ServerProcess> ServerProcess::Start(
    const std::vector<std::string>& args, std::string* error,
    const std::string& stderrPath) {
  // Port 0 lets the system choose a free port, which the server then reports in its first line.
  std::vector<std::string> all = {TsaServerPath(), "--listen", "127.0.0.1:0"};
  all.insert(all.end(), args.begin(), args.end());
  int out = -1;
  const pid_t pid = Spawn(all, false, &out, stderrPath);
  if (pid < 0) {
    *error = std::string("cannot start ") + TsaServerPath();
    return nullptr;
  }
  std::string line;
  char c = 0;
  // Reading byte by byte stops exactly after the newline. A timeout, or the end of the pipe when
  // the server exits, leaves the line unfinished.
  while (line.find('\n') == std::string::npos) {
    pollfd fd{out, POLLIN, 0};
    if (poll(&fd, 1, kStartTimeoutMs) <= 0 || read(out, &c, 1) != 1) {
      break;
    }
    line.push_back(c);
  }
  close(out);
  unsigned port = 0;
  if (std::sscanf(line.c_str(), "listening 127.0.0.1:%u", &port) != 1 ||
      port == 0 || port > 65535) {
    // The server may still be running, and without the signal the Wait inside the message could
    // block for good.
    kill(pid, SIGTERM);
    *error = "tsa-server printed \"" + line + "\", exit " +
             std::to_string(Wait(pid));
    return nullptr;
  }
  return std::unique_ptr<ServerProcess>(
      new ServerProcess(pid, static_cast<uint16_t>(port)));
}

ServerProcess::~ServerProcess() { Stop(); }

std::string ServerProcess::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// Resetting pid_ makes a second call, such as the destructor's after an explicit stop, return -1
// without signalling a pid that may have been reused. The wait has no time limit.
int ServerProcess::Stop() {
  if (pid_ <= 0) {
    return -1;
  }
  kill(pid_, SIGTERM);
  const int code = Wait(pid_);
  pid_ = -1;
  return code;
}

CommandResult RunCommand(const std::vector<std::string>& argv) {
  CommandResult result;
  int out = -1;
  const pid_t pid = Spawn(argv, true, &out);
  if (pid < 0) {
    result.output = "cannot run " + argv.front();
    return result;
  }
  char chunk[4096];
  // Output is drained before waiting: a child that fills the pipe blocks until someone reads, so
  // waiting first could hang.
  for (;;) {
    const ssize_t n = read(out, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    result.output.append(chunk, static_cast<std::size_t>(n));
  }
  close(out);
  result.exitCode = Wait(pid);
  return result;
}

// The zeroed address asks for port 0, so bind picks a free one and getsockname reads it back. The
// result is 0 when any step fails. Nothing reserves the port after the close, so another process
// may take it.
uint16_t ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  uint16_t port = 0;
  if (fd >= 0 &&
      bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  if (fd >= 0) {
    close(fd);  // bound but never listening: connections are refused
  }
  return port;
}

}  // namespace tsatest
