/*
 * Starts a program and plays its user: output is collected in one growing buffer, and keys are
 * written to its terminal. ReadSome is the one place that reads; WaitFor calls it until a text
 * appears, and Wait calls it while polling for the exit. The same descriptor carries both
 * directions on a terminal, but only output on a pipe.
 */
#include "pty_child.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace tavlo::testing {
namespace {

[[noreturn]] void Exec(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) {
    args.push_back(const_cast<char*>(a.c_str()));
  }
  args.push_back(nullptr);
  execv(args[0], args.data());
  // Reached only when execv fails; _exit ends the forked copy without running the test's exit
  // handlers or flushing its buffers.
  _exit(127);
}

}  // namespace

PtyChild::PtyChild(const std::vector<std::string>& argv, bool withTerminal) {
  if (withTerminal) {
    pid_ = forkpty(&fd_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      Exec(argv);
    }
    return;
  }
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    setsid();  // leaves the test's controlling terminal behind
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(pipeFds[1], 1);
    dup2(pipeFds[1], 2);
    Exec(argv);
  }
  // The parent must drop its write end, or reading would never reach end of file after the child
  // ends.
  close(pipeFds[1]);
  fd_ = pipeFds[0];
}

PtyChild::~PtyChild() {
  // A child already collected is left alone, since its process number may belong to another by
  // then.
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (fd_ >= 0) {
    close(fd_);
  }
}

bool PtyChild::ReadSome(int timeoutMs) {
  pollfd p{fd_, POLLIN, 0};
  const int r = poll(&p, 1, timeoutMs);
  if (r <= 0) {
    return false;
  }
  char buf[4096];
  const ssize_t n = read(fd_, buf, sizeof buf);
  if (n <= 0) {
    return false;  // EIO on a pty once the child has gone
  }
  output_.append(buf, static_cast<std::size_t>(n));
  return true;
}

bool PtyChild::WaitFor(std::string_view needle, int timeoutMs) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    const std::size_t at = output_.find(needle, consumed_);
    if (at != std::string::npos) {
      // In "a> b> " the needle "> " matches at 1 and moves this to 3, so the next call finds the
      // one at 4.
      consumed_ = at + needle.size();
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0 || !ReadSome(static_cast<int>(left))) {
      return output_.find(needle, consumed_) != std::string::npos;
    }
  }
}

void PtyChild::Send(std::string_view keys) {
  while (!keys.empty()) {
    const ssize_t n = write(fd_, keys.data(), keys.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    // A write may take only part of the keys; the rest goes in the next round.
    keys.remove_prefix(static_cast<std::size_t>(n));
  }
}

int PtyChild::Wait(int timeoutMs) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!exited_) {
    // Drain output so the child never blocks on a full terminal buffer.
    ReadSome(50);
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      // A signal is reported as a shell does: SIGKILL, 9, gives 137.
      status_ =
          WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      exited_ = true;
      return -1;
    }
  }
  // Output can still be buffered after the exit.
  while (ReadSome(50)) {
  }
  return status_;
}

}  // namespace tavlo::testing
