// Runs a program on a fresh pseudo-terminal (its controlling terminal) or
// with no terminal at all, for tests that type into a terminal program.
#ifndef TAVLO_DIALOG_TESTS_PTY_CHILD_H_
#define TAVLO_DIALOG_TESTS_PTY_CHILD_H_

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace tavlo::testing {

class PtyChild {
 public:
  // With `withTerminal` false the child runs in a new session without a
  // controlling terminal, stdin from /dev/null, output still captured.
  PtyChild(const std::vector<std::string>& argv, bool withTerminal = true);
  ~PtyChild();
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  bool started() const { return pid_ > 0; }
  // Reads output until `needle` appears after the last match, or the time is
  // up. Consumes up to and including the match.
  bool WaitFor(std::string_view needle, int timeoutMs = 10000);
  void Send(std::string_view keys);
  // Waits for exit and returns the exit status, or -1 after killing a child
  // that did not end in time. Collects the remaining output.
  int Wait(int timeoutMs = 10000);
  // Everything the child wrote so far.
  const std::string& output() const { return output_; }

 private:
  bool ReadSome(int timeoutMs);

  pid_t pid_ = -1;
  int fd_ = -1;
  std::string output_;
  std::size_t consumed_ = 0;
  bool exited_ = false;
  int status_ = -1;
};

}  // namespace tavlo::testing

#endif  // TAVLO_DIALOG_TESTS_PTY_CHILD_H_
