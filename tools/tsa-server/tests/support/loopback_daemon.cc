/*
 * Runs a server program as a child process and waits until its loopback port answers. Start picks
 * a port, lets the caller's function prepare the program for it, spawns the program, then polls
 * both the child and the port. A child that exits early leads to another attempt on a new port,
 * while a failed preparation, a failed spawn or a timeout ends the start at once. The resulting
 * object owns the child's pid until Stop has reaped it.
 */
#include "loopback_daemon.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "processes.h"
#include "temp_dir.h"

namespace tsatest {
namespace {

constexpr int kAttempts = 4;
constexpr auto kStartTimeout = std::chrono::seconds(30);
constexpr auto kStopTimeout = std::chrono::seconds(10);
constexpr auto kPoll = std::chrono::milliseconds(20);
constexpr auto kSettle = std::chrono::milliseconds(100);

// Makes a real connection and drops it at once, so the daemon sees a client that sends nothing for
// each successful check.
bool Accepts(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return false;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool ok =
      connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

// Forks and execs `args` with its output appended to `logPath`; -1 with
// `error` set when the program cannot be run. The program gets SIGTERM when
// the test process dies, so a crashed or killed test leaves no server
// behind.
pid_t Spawn(const std::vector<std::string>& args, const std::string& logPath,
            std::string* error) {
  // Built before the fork, since allocating memory in the child is not async-signal-safe. The
  // pointers refer to the strings in args, which are not copied.
  std::vector<char*> argv;
  for (const std::string& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    *error = "pipe failed";
    return -1;
  }
  // Taken before the fork so the child can compare it with getppid. If the parent died before
  // prctl took effect, the death signal would never come, and the changed parent pid reveals that.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls until exec.
    int failure = 0;
    const int null = open("/dev/null", O_RDONLY);
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent ||
        null < 0 || log < 0 || dup2(null, STDIN_FILENO) < 0 ||
        dup2(log, STDOUT_FILENO) < 0 || dup2(log, STDERR_FILENO) < 0) {
      // A changed parent pid sets no errno, hence EINVAL when errno is 0.
      failure = errno != 0 ? errno : EINVAL;
    } else {
      execvp(argv[0], argv.data());
      failure = errno;
    }
    (void)!write(report[1], &failure, sizeof failure);
    // _exit skips the exit handlers and the stdio buffers the child inherited from the test
    // process.
    _exit(127);
  }
  // Must be closed before the read below, which would otherwise never see the end of the pipe
  // after a successful exec.
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    *error = "fork failed";
    return -1;
  }
  // The pipe closes at exec; a number on it says why exec did not happen.
  int failure = 0;
  ssize_t n = 0;
  while ((n = read(report[0], &failure, sizeof failure)) < 0 &&
         errno == EINTR) {
  }
  close(report[0]);
  // A whole int means the child gave up before running the program, and it is reaped here. After a
  // successful exec the read returns 0 bytes instead.
  if (n == static_cast<ssize_t>(sizeof failure)) {
    waitpid(pid, nullptr, 0);
    *error = "cannot start " + args.front() + ": " + std::strerror(failure) +
             " (scripts/setup.sh installs it)";
    return -1;
  }
  return pid;
}

std::string LogTail(const std::string& logPath) {
  const std::string log = ReadFile(logPath);
  // A log of 2500 bytes comes back as "..." and its last 2000; one of 2000 or fewer comes back
  // whole.
  return log.size() > 2000 ? "..." + log.substr(log.size() - 2000) : log;
}

}  // namespace

std::unique_ptr<LoopbackDaemon> LoopbackDaemon::Start(
    const Prepare& prepare, const std::string& logPath, std::string* error) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const uint16_t port = ClosedPort();
    // The wait below cannot tell who answers on the port, so one that already answers is skipped.
    // That uses up one of the attempts.
    if (Accepts(port)) {
      continue;  // taken since it was picked
    }
    const std::vector<std::string> args = prepare(port, error);
    if (args.empty()) {
      return nullptr;
    }
    const pid_t pid = Spawn(args, logPath, error);
    if (pid < 0) {
      return nullptr;
    }
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    for (;;) {
      int status = 0;
      // WNOHANG gives 0 while the child runs and its pid once it has exited. By then it is reaped,
      // so no LoopbackDaemon may be made for that pid.
      if (waitpid(pid, &status, WNOHANG) == pid) {
        *error = args.front() + " exited before listening on port " +
                 std::to_string(port) + ": " + LogTail(logPath);
        break;  // perhaps the port was taken meanwhile: another one
      }
      // A program that lost the port to another one exits soon after; until
      // then the other one answers for it.
      if (Accepts(port)) {
        std::this_thread::sleep_for(kSettle);
        if (waitpid(pid, &status, WNOHANG) == 0) {
          return std::unique_ptr<LoopbackDaemon>(new LoopbackDaemon(pid, port));
        }
        *error = args.front() + " exited after port " + std::to_string(port) +
                 " answered: " + LogTail(logPath);
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        // The temporary takes over the pid, and Stop ends and reaps the child. Its destructor then
        // finds pid_ at -1 and does nothing. The log is read afterwards, so it includes what the
        // program wrote while stopping.
        LoopbackDaemon(pid, port).Stop();
        *error = args.front() + " did not listen on port " +
                 std::to_string(port) + " in time: " + LogTail(logPath);
        return nullptr;
      }
      std::this_thread::sleep_for(kPoll);
    }
  }
  // A message from the last failed attempt is kept. It is still empty here only if no attempt
  // wrote one, as when every port picked was already answering.
  if (error->empty()) {
    *error = "no free loopback port";
  }
  return nullptr;
}

LoopbackDaemon::~LoopbackDaemon() { Stop(); }

int LoopbackDaemon::Stop() {
  if (pid_ <= 0) {
    return -1;
  }
  // pid_ still names an unreaped child here, so the number cannot have been reused by another
  // process.
  kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(pid_, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kPoll);
  }
  // Still running at the deadline. SIGKILL cannot be caught, so this wait may block without a time
  // limit.
  if (done == 0) {
    kill(pid_, SIGKILL);
    done = waitpid(pid_, &status, 0);
  }
  pid_ = -1;
  // A program that handles SIGTERM and exits with 0 gives 0; one that dies from the signal gives
  // -1.
  return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tsatest
