#include "loopback_daemon.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "processes.h"
#include "temp_dir.h"

extern char** environ;

namespace tsatest {
namespace {

constexpr int kAttempts = 4;
constexpr auto kStartTimeout = std::chrono::seconds(30);
constexpr auto kStopTimeout = std::chrono::seconds(10);
constexpr auto kPoll = std::chrono::milliseconds(20);
constexpr auto kSettle = std::chrono::milliseconds(100);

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

pid_t Spawn(const std::vector<std::string>& args, const std::string& logPath) {
  std::vector<char*> argv;
  for (const std::string& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null",
                                   O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) !=
      0) {
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::string LogTail(const std::string& logPath) {
  const std::string log = ReadFile(logPath);
  return log.size() > 2000 ? "..." + log.substr(log.size() - 2000) : log;
}

}  // namespace

std::unique_ptr<LoopbackDaemon> LoopbackDaemon::Start(
    const Prepare& prepare, const std::string& logPath, std::string* error) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const uint16_t port = ClosedPort();
    if (Accepts(port)) {
      continue;  // taken since it was picked
    }
    const std::vector<std::string> args = prepare(port, error);
    if (args.empty()) {
      return nullptr;
    }
    const pid_t pid = Spawn(args, logPath);
    if (pid < 0) {
      *error = "cannot start " + args.front() +
               " (is it installed? scripts/setup.sh installs it)";
      return nullptr;
    }
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    for (;;) {
      int status = 0;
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
        LoopbackDaemon(pid, port).Stop();
        *error = args.front() + " did not listen on port " +
                 std::to_string(port) + " in time: " + LogTail(logPath);
        return nullptr;
      }
      std::this_thread::sleep_for(kPoll);
    }
  }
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
  kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(pid_, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kPoll);
  }
  if (done == 0) {
    kill(pid_, SIGKILL);
    done = waitpid(pid_, &status, 0);
  }
  pid_ = -1;
  return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tsatest
