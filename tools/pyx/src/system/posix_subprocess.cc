/*
 * Starts helper programs with posix_spawn and moves their standard streams through pipes. RunTool
 * feeds the input and gathers both outputs in one poll loop until they close or the deadline
 * passes, then reaps the child. BackgroundProcess instead returns from its constructor once the
 * ready line arrives, keeping the pid and the read ends until Stop. In both, pyx closes its copies
 * of the child's pipe ends right after Spawn, since end of file shows only when no writer is left.
 */
#include "system/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "base/module.h"
#include "cli/failure.h"

// POSIX leaves this declaration to the program. Spawn passes it on, so variables set in pyx reach
// the helpers.
extern char** environ;

namespace pyx {
namespace {

using Clock = std::chrono::steady_clock;

// Owns both ends; -1 marks an end that is closed or was handed on. Close-on-exec keeps the child
// from inheriting the spare ends: holding the write end of its own input, it would never see that
// input end.
struct Pipe {
  int r = -1;
  int w = -1;
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) {
      r = fds[0];
      w = fds[1];
    }
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void CloseRead() {
    if (r >= 0) {
      close(r);
      r = -1;
    }
  }
  void CloseWrite() {
    if (w >= 0) {
      close(w);
      w = -1;
    }
  }
  bool ok() const { return r >= 0 && w >= 0; }
};

// Starts argv with the given standard descriptors (-1: /dev/null).
pid_t Spawn(const std::vector<std::string>& argv, int in, int out, int err,
            bool newSession = false) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int fds[3] = {in, out, err};
  for (int target = 0; target < 3; ++target) {
    if (fds[target] >= 0) {
      // The copy made by dup2 does not carry close-on-exec, so it survives into the program.
      posix_spawn_file_actions_adddup2(&actions, fds[target], target);
    } else {
      posix_spawn_file_actions_addopen(&actions, target, "/dev/null",
                                       target == 0 ? O_RDONLY : O_WRONLY, 0);
    }
  }
  std::vector<char*> args;
  for (const std::string& a : argv) {
    // The pointers borrow from argv, which must outlive the posix_spawn call.
    args.push_back(const_cast<char*>(a.c_str()));
  }
  args.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // pyx ignores SIGXFSZ for itself (posix_main.cc); its helpers get the
  // default back.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  short flags = POSIX_SPAWN_SETSIGDEF;
  if (newSession) {
    flags |= POSIX_SPAWN_SETSID;
  }
  posix_spawnattr_setflags(&attr, flags);
  pid_t pid = -1;
  // args[0] is taken as a path, without a search of PATH. A failure comes back as the return
  // value, not in errno.
  const int rc =
      posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Exit code 3 gives 3; an end by SIGKILL (9) gives 128 + 9 = 137.
int StatusOf(int raw) {
  if (WIFEXITED(raw)) {
    return WEXITSTATUS(raw);
  }
  return WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
}

// True means keep reading: bytes came or a signal interrupted the read. False means end of file or
// a real error.
bool ReadInto(int fd, std::string& into) {
  char buf[4096];
  const ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) {
    into.append(buf, static_cast<std::size_t>(n));
    return true;
  }
  return n < 0 && errno == EINTR;
}

}  // namespace

ToolResult RunTool(const std::vector<std::string>& argv,
                   const std::string& input, int timeoutMs, bool newSession) {
  ToolResult result;
  Pipe in;
  Pipe out;
  Pipe err;
  if (!in.ok() || !out.ok() || !err.ok()) {
    result.err = "cannot make pipes";
    return result;
  }
  const pid_t pid = Spawn(argv, in.r, out.w, err.w, newSession);
  in.CloseRead();
  out.CloseWrite();
  err.CloseWrite();
  if (pid < 0) {
    result.err = "cannot start " + argv[0];
    return result;
  }
  // SIGPIPE would end pyx if the tool stops reading early.
  struct sigaction ignore {};
  struct sigaction old {};
  ignore.sa_handler = SIG_IGN;
  // This applies to the whole process until the old action is put back below. It comes after Spawn
  // because an ignored signal would stay ignored in the tool.
  sigaction(SIGPIPE, &ignore, &old);
  std::size_t written = 0;
  if (input.empty()) {
    in.CloseWrite();
  } else {
    // A blocking write of a large input could stall pyx while the tool stalls on its own full
    // output pipe, and neither would move.
    fcntl(in.w, F_SETFL, O_NONBLOCK);
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  bool outOpen = true;
  bool errOpen = true;
  while (outOpen || errOpen) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - Clock::now())
                          .count();
    if (left <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    // poll skips negative descriptors and leaves their revents at 0, so closed streams drop out
    // without reshaping the array.
    pollfd p[3] = {{outOpen ? out.r : -1, POLLIN, 0},
                   {errOpen ? err.r : -1, POLLIN, 0},
                   {in.w, POLLOUT, 0}};
    if (poll(p, 3, static_cast<int>(left)) < 0 && errno != EINTR) {
      break;
    }
    // A hangup can come with bytes still in the pipe, so it is read too; only a read of 0 bytes
    // closes the stream.
    if (outOpen && (p[0].revents & (POLLIN | POLLHUP)) != 0) {
      outOpen = ReadInto(out.r, result.out);
    }
    if (errOpen && (p[1].revents & (POLLIN | POLLHUP)) != 0) {
      errOpen = ReadInto(err.r, result.err);
    }
    if (in.w >= 0 && (p[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const ssize_t n =
          write(in.w, input.data() + written, input.size() - written);
      if (n > 0) {
        // Writes may be partial: if 65536 of 100000 bytes go through, the next round offers the
        // remaining 34464.
        written += static_cast<std::size_t>(n);
      }
      if ((n < 0 && errno != EAGAIN && errno != EINTR) ||
          written == input.size()) {
        in.CloseWrite();
      }
    }
  }
  // A tool that closed its outputs may still be reading; without this end of input the wait below
  // could last forever.
  in.CloseWrite();
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  sigaction(SIGPIPE, &old, nullptr);
  result.status = StatusOf(raw);
  return result;
}

std::string ProgramFileName(const std::string& name) { return name; }

bool IsProgram(const std::string& path) {
  return access(path.c_str(), X_OK) == 0;
}

std::string HelperPath(const std::string& path) { return path; }

std::optional<std::string> FindOnPath(const std::string& name) {
  const char* path = getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // The bound includes the size so that an empty last entry counts: "/bin:" yields "/bin", then
  // ".".
  while (start <= dirs.size()) {
    const std::size_t end = dirs.find(':', start);
    std::string dir = dirs.substr(
        start, end == std::string::npos ? std::string::npos : end - start);
    if (dir.empty()) {
      dir = ".";
    }
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (end == std::string::npos) {
      break;
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::string OwnFolder() {
  return wendrel::base::ModuleFolderOf(
             reinterpret_cast<const void*>(&OwnFolder),
             wendrel::base::ModuleLinks::kAsLoaded)
      .value_or(".");
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv,
                                     const std::string& readyPrefix,
                                     std::string& readyLine, int timeoutMs) {
  Pipe out;
  Pipe err;
  if (!out.ok() || !err.ok()) {
    LocalError("cannot make pipes for " + argv[0]);
  }
  pid_ = Spawn(argv, -1, out.w, err.w);
  out.CloseWrite();
  err.CloseWrite();
  if (pid_ < 0) {
    LocalError("cannot start " + argv[0]);
  }
  // Taken out of the Pipe objects, whose destructors would otherwise close them on return; Stop
  // closes them now.
  outFd_ = std::exchange(out.r, -1);
  errFd_ = std::exchange(err.r, -1);
  std::string stdoutText;
  std::string stderrText;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    const std::size_t nl = stdoutText.find('\n');
    if (nl != std::string::npos) {
      const std::string line = stdoutText.substr(0, nl);
      if (line.rfind(readyPrefix, 0) == 0) {
        readyLine = line;
        return;
      }
      // Drops a line that is not the ready line. With the prefix "ready", "boot\nready 80\n" loses
      // "boot" here and the next round returns "ready 80".
      stdoutText.erase(0, nl + 1);
      continue;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - Clock::now())
                          .count();
    pollfd p[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    if (left <= 0 || poll(p, 2, static_cast<int>(left)) <= 0) {
      // A constructor that fails gets no destructor call, so the child must be ended here.
      Stop();
      LocalError(argv[0] + " did not get ready: " + stderrText);
    }
    bool alive = true;
    if ((p[1].revents & (POLLIN | POLLHUP)) != 0 &&
        !ReadInto(errFd_, stderrText)) {
      p[1].fd = -1;
    }
    if ((p[0].revents & (POLLIN | POLLHUP)) != 0) {
      alive = ReadInto(outFd_, stdoutText);
    }
    if (!alive) {
      // Gathers the remaining error output for the message before Stop closes the descriptor.
      while (ReadInto(errFd_, stderrText)) {
      }
      const int status = Stop();
      LocalError(argv[0] + " ended (status " + std::to_string(status) +
                 ") before it was ready: " + stderrText);
    }
  }
}

BackgroundProcess::~BackgroundProcess() { Stop(); }

// Can be called again: the members are reset to -1, and a call with no process left returns -1.
int BackgroundProcess::Stop() {
  int status = -1;
  // The guard matters: kill with pid -1 would signal every process pyx may signal.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int raw = 0;
    // Give it five seconds to end cleanly.
    for (int i = 0; i < 100; ++i) {
      const pid_t r = waitpid(pid_, &raw, WNOHANG);
      if (r == pid_) {
        status = StatusOf(raw);
        pid_ = -1;
        break;
      }
      // 100 rounds of 50000 microseconds make the five seconds.
      usleep(50000);
    }
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &raw, 0);
      status = StatusOf(raw);
      pid_ = -1;
    }
  }
  for (int* fd : {&outFd_, &errFd_}) {
    if (*fd >= 0) {
      close(*fd);
      *fd = -1;
    }
  }
  return status;
}

}  // namespace pyx
