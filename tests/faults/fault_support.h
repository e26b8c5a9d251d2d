// What the fault tests share: the two files they save, run in a child
// process that a fault may end, and the check that the file on disk is one
// of the two complete versions.
#ifndef WENDREL_TESTS_FAULTS_FAULT_SUPPORT_H_
#define WENDREL_TESTS_FAULTS_FAULT_SUPPORT_H_

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "wendrelPyx.h"

namespace wendrel::testing {

// Records for a save export, with the counts that group them.
struct SaveInput {
  std::vector<ConfigRecord> records;
  std::vector<int32_t> counts;
};

// A file version: its records, and what a clean save writes from them.
struct FileVersion {
  SaveInput input;
  std::string bytes;
};

// The TSA list before and after: the new one is longer, so that a cut
// anywhere in it is not a complete file.
inline SaveInput OldTSAInput() {
  return {{{"Server_Info", "Count", "1"},
           {"Server_Info", "Default", "1"},
           {"Server_1", "Name", "old-tsa"},
           {"Server_1", "ID", "old-user"},
           {"Server_1", "Passwd", "old-password"},
           {"Server_1", "Url", "http://old.example"},
           {"Server_1", "Port", "80"},
           {"Server_1", "HashAlgo", "SHA256"}},
          {2, 6}};
}

inline SaveInput NewTSAInput() {
  return {{{"Server_Info", "Count", "2"},
           {"Server_Info", "Default", "2"},
           {"Server_1", "Name", "new-tsa-one"},
           {"Server_1", "ID", "new-user-one"},
           {"Server_1", "Passwd", "new-password-one"},
           {"Server_1", "Url", "http://one.new.example"},
           {"Server_1", "Port", "3318"},
           {"Server_1", "HashAlgo", "SHA256"},
           {"Server_2", "Name", "new-tsa-two"},
           {"Server_2", "ID", "new-user-two"},
           {"Server_2", "Passwd", "new-password-two"},
           {"Server_2", "Url", "http://two.new.example"},
           {"Server_2", "Port", "8080"},
           {"Server_2", "HashAlgo", "SHA384"}},
          {2, 6, 6}};
}

inline SaveInput OldPolicyInput() {
  return {{{"CERTIFICATE", "anyView", "N"},
           {"CERTIFICATE", "usePolicy", "1.2.410.200004.5.2.1.2"},
           {"CERTIFICATE", "allowExpired", "N"}},
          {3}};
}

inline SaveInput NewPolicyInput() {
  return {{{"CERTIFICATE", "anyView", "Y"},
           {"CERTIFICATE", "usePolicy",
            "1.2.410.200004.5.2.1.1|1.2.410.200004.5.2.1.2|1.2.410.200005.1."
            "1.1"},
           {"CERTIFICATE", "allowExpired", "Y"}},
          {1, 1, 1}};
}

// How a child process ended.
struct ChildEnd {
  bool exited = false;
  int status = 0;  // the exit status, or the signal that ended it
};

// Runs fn in a child process and waits for it; fn's result is the exit
// status. The child never returns into the test framework.
inline ChildEnd RunInChild(const std::function<int()>& fn) {
  pid_t child = fork();
  if (child == 0) {
    // A fault that kills the child must leave no core file behind.
    struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    _exit(fn());
  }
  ChildEnd end;
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) {
    ADD_FAILURE() << "cannot run a child process";
    return end;
  }
  end.exited = WIFEXITED(status);
  end.status = end.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  return end;
}

inline std::optional<std::string> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

// The names in folder other than the expected file: what a save left.
inline std::vector<std::string> OtherFiles(const std::string& folder,
                                           const std::string& file) {
  std::vector<std::string> others;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename() != file) {
      others.push_back(entry.path().filename());
    }
  }
  return others;
}

// Limits the size of every file the process writes; a write past it fails
// with EFBIG, or kills the process with SIGXFSZ when that is not ignored.
inline void LimitFileSize(rlim_t bytes) {
  struct rlimit limit = {bytes, bytes};
  setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace wendrel::testing

#endif  // WENDREL_TESTS_FAULTS_FAULT_SUPPORT_H_
