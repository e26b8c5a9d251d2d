// Running the helper programs of the demo: to completion with captured
// output, or in the background until stopped.
#ifndef PYX_SUBPROCESS_H_
#define PYX_SUBPROCESS_H_

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace pyx {

struct ToolResult {
  int status = -1;  // exit status; 128 + signal; -1 when it could not run
  std::string out;
  std::string err;
};

// Runs argv[0] (a path) with `input` on its standard input; kills it after
// `timeoutMs`. With `newSession` the program runs without a controlling
// terminal.
ToolResult RunTool(const std::vector<std::string>& argv,
                   const std::string& input = "", int timeoutMs = 60000,
                   bool newSession = false);

// The full path of the program `name` on PATH, or nothing.
std::optional<std::string> FindOnPath(const std::string& name);

// The folder of the running pyx executable.
std::string OwnFolder();

// The file name of the program `name` on this system (".exe" on Windows).
std::string ProgramFileName(const std::string& name);

// Whether `path` names a program that can be run.
bool IsProgram(const std::string& path);

// `path` as the demo's helper programs read it in their files: itself on
// POSIX; with forward slashes on Windows (OpenSSL's configuration files take
// a backslash for an escape).
std::string HelperPath(const std::string& path);

// A program running in the background; SIGTERM and a wait when destroyed
// (on Windows, where a program without a console has no such signal, it is
// ended).
class BackgroundProcess {
 public:
  // Starts argv and waits up to `timeoutMs` for a line of standard output
  // starting with `readyPrefix`, which `readyLine` receives. A local Failure
  // (with the program's error output) when it does not come.
  BackgroundProcess(const std::vector<std::string>& argv,
                    const std::string& readyPrefix, std::string& readyLine,
                    int timeoutMs = 20000);
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  // Stops it now; returns its exit status.
  int Stop();

 private:
#ifdef _WIN32
  // The process and the job that ends it with pyx (HANDLEs); its output
  // files live in a folder of its own.
  void* process_ = nullptr;
  void* job_ = nullptr;
  std::string ioDir_;
#else
  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
#endif
};

}  // namespace pyx

#endif  // PYX_SUBPROCESS_H_
