// The demo's helpers on Windows: npki-keygen.exe, tsa-server.exe and
// openssl.exe, all Windows programs from pyx.exe's own folder, started with
// CreateProcessW, their standard streams in files of a private folder. A
// background server runs in a job object that ends it when pyx.exe ends,
// however that happens.
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/module.h"
#include "cli/failure.h"
#include "data/file_io.h"
#include "system/subprocess.h"
#include "system/temp_dir.h"
#include "text/wide_text.h"

namespace pyx {
namespace {

// The error_code overload makes a missing or unreachable path plain false instead of an exception.
bool IsFile(const std::string& path) {
  std::error_code ec;
  const std::wstring wide = WideFromUtf8(path);
  return !wide.empty() &&
         std::filesystem::is_regular_file(std::filesystem::path(wide), ec);
}

// What a program has written so far into a file it still holds open.
std::string ReadShared(const std::string& path) {
  std::string out;
  // The writer still has the file open, so write sharing must be granted here or the open fails. A
  // file that cannot be opened reads as empty.
  HANDLE h =
      CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return out;
  }
  char chunk[4096];
  DWORD n = 0;
  while (::ReadFile(h, chunk, sizeof chunk, &n, nullptr) && n > 0) {
    out.append(chunk, n);
  }
  CloseHandle(h);
  return out;
}

// One argument quoted the way CommandLineToArgvW reads it back.
std::wstring QuoteArgument(const std::wstring& arg) {
  // Text without blanks or quotes passes unchanged; an empty argument must become "" or it would
  // vanish from the line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return arg;
  }
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote. There they are doubled and one more escapes the
    // quote: one backslash and a quote become three backslashes and a quote. Before other
    // characters they stay as they are.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// Joins the quoted arguments with single spaces: a and b c give a "b c".
std::wstring CommandLine(const std::vector<std::string>& argv) {
  std::wstring line;
  for (const std::string& a : argv) {
    line += (line.empty() ? L"" : L" ") + QuoteArgument(WideFromUtf8(a));
  }
  return line;
}

// Closes its handle on scope exit. Both failure values are checked because CreateFileW reports
// failure as INVALID_HANDLE_VALUE and CreateJobObjectW as null.
class Handle {
 public:
  explicit Handle(HANDLE h = nullptr) : h_(h) {}
  ~Handle() {
    if (h_ != nullptr && h_ != INVALID_HANDLE_VALUE) {
      CloseHandle(h_);
    }
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  // Hands ownership to the caller; the destructor then finds null and closes nothing.
  HANDLE release() { return std::exchange(h_, nullptr); }

 private:
  HANDLE h_;
};

// The TRUE marks the handle as inheritable, which a child needs to use it as a standard stream.
// For reading the file must exist already; for writing it is created or emptied. Read sharing lets
// ReadShared look in while the program writes.
HANDLE InheritableFile(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileW(
      WideFromUtf8(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
      FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
      write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A program with files for its standard streams.
ToolResult Run(const std::vector<std::string>& argv, const std::string& input,
               int timeoutMs) {
  ToolResult result;
  // Declared before the handles, so it is destroyed after them: Windows would not remove files
  // that are still open without delete sharing.
  TempDir io("pyx-tool");
  WriteFile(io / "in", input);
  Handle in(InheritableFile(io / "in", false));
  Handle out(InheritableFile(io / "out", true));
  Handle err(InheritableFile(io / "err", true));
  if (in.get() == INVALID_HANDLE_VALUE || out.get() == INVALID_HANDLE_VALUE ||
      err.get() == INVALID_HANDLE_VALUE) {
    return result;
  }
  // CreateProcessW may write into the command line, so it gets a buffer of its own. The program is
  // also passed by name, which avoids a search based on the first word.
  std::wstring line = CommandLine(argv);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in.get();
  si.hStdOutput = out.get();
  si.hStdError = err.get();
  PROCESS_INFORMATION pi{};
  const std::wstring program = WideFromUtf8(argv[0]);
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                      CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
    result.err = "cannot start " + argv[0];
    return result;
  }
  Handle process(pi.hProcess);
  Handle thread(pi.hThread);
  if (WaitForSingleObject(pi.hProcess, static_cast<DWORD>(timeoutMs)) !=
      WAIT_OBJECT_0) {
    // TerminateProcess only starts the end; the wait after it makes sure the program has stopped
    // writing before its output is read.
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, INFINITE);
    // 137, the status that the POSIX side gives for a tool killed by SIGKILL.
    result.status = 128 + 9;
  } else {
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    result.status = static_cast<int>(code);
  }
  result.out = ReadFile(io / "out");
  result.err = ReadFile(io / "err");
  return result;
}

}  // namespace

ToolResult RunTool(const std::vector<std::string>& argv,
                   const std::string& input, int timeoutMs,
                   bool /*newSession: a detached Windows program has no
                          console*/) {
  // Run reads argv[0], so an empty list stops here with the default status of -1.
  if (argv.empty()) {
    return {};
  }
  return Run(argv, input, timeoutMs);
}

std::optional<std::string> FindOnPath(const std::string& name) {
  const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (size == 0) {
    return std::nullopt;
  }
  std::wstring path(size, L'\0');
  // The first call counts the terminating NUL and the second does not: for C:\a they return 5 and
  // 4, and the resize drops the extra character.
  path.resize(GetEnvironmentVariableW(L"PATH", path.data(), size));
  const std::string file = ProgramFileName(name);
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(L';', start);
    if (end == std::wstring::npos) {
      end = path.size();
    }
    std::wstring folder = path.substr(start, end - start);
    // Moved on before the checks, so that continue cannot repeat an entry. After the last entry
    // start is size + 1, which ends the loop.
    start = end + 1;
    // Only full paths: a relative entry would find a program in whatever
    // folder pyx runs in.
    if (folder.size() < 3 || folder[1] != L':') {
      continue;
    }
    const std::string candidate = Utf8FromWide(folder) + "\\" + file;
    if (IsFile(candidate)) {
      return candidate;
    }
  }
  return std::nullopt;
}

std::string OwnFolder() {
  // The address of this very function tells ModuleFolderOf which module is meant.
  const std::optional<std::wstring> folder =
      wendrel::base::ModuleFolderOf(reinterpret_cast<const void*>(&OwnFolder),
                                    wendrel::base::ModuleLinks::kAsLoaded);
  return folder ? Utf8FromWide(*folder) : ".";
}

std::string ProgramFileName(const std::string& name) { return name + ".exe"; }

bool IsProgram(const std::string& path) { return IsFile(path); }

std::string HelperPath(const std::string& path) {
  // OpenSSL's configuration files take a backslash for an escape.
  std::string out = path;
  for (char& c : out) {
    if (c == '\\') {
      c = '/';
    }
  }
  return out;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv,
                                     const std::string& readyPrefix,
                                     std::string& readyLine, int timeoutMs) {
  if (argv.empty()) {
    LocalError("no program to start");
  }
  TempDir io("pyx-server");
  // The folder has to outlive this constructor, since the server goes on writing there.
  io.Keep();  // removed by Stop
  ioDir_ = io.path();
  const std::string outFile = ioDir_ + "/out";
  const std::string errFile = ioDir_ + "/err";
  {
    // This scope closes pyx's own copies of the stream handles once the server has inherited its
    // set.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    Handle in(CreateFileW(L"NUL", GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    Handle out(InheritableFile(outFile, true));
    Handle err(InheritableFile(errFile, true));
    if (in.get() == INVALID_HANDLE_VALUE || out.get() == INVALID_HANDLE_VALUE ||
        err.get() == INVALID_HANDLE_VALUE) {
      // No destructor runs for a constructor that fails, so Stop removes the folder here.
      Stop();
      LocalError("cannot make the output files of " + argv[0]);
    }
    // The job ends the server with pyx.exe, even when pyx.exe is killed.
    Handle job(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job.get() != nullptr) {
      SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation,
                              &limits, sizeof limits);
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in.get();
    si.hStdOutput = out.get();
    si.hStdError = err.get();
    PROCESS_INFORMATION pi{};
    const std::wstring program = WideFromUtf8(argv[0]);
    std::wstring line = CommandLine(argv);
    // Started suspended, the server joins the job before it runs any code, so a child it starts
    // cannot slip out of the job.
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr,
                        &si, &pi)) {
      Stop();
      LocalError("cannot start " + argv[0]);
    }
    Handle thread(pi.hThread);
    // Owned by the object from here on; Stop closes it.
    process_ = pi.hProcess;
    if (job.get() != nullptr &&
        AssignProcessToJobObject(job.get(), pi.hProcess)) {
      // Kept open for the life of the object: closing the last job handle kills the server, which
      // would happen at the end of this scope. If the assignment fails, job_ stays null and the
      // server runs without a job.
      job_ = job.release();
    }
    ResumeThread(pi.hThread);
  }
  const ULONGLONG deadline =
      GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
  for (;;) {
    // The file is read from its start each round. A last line without its newline is not looked at
    // yet and is complete in a later round.
    const std::string out = ReadShared(outFile);
    std::size_t start = 0;
    for (std::size_t nl; (nl = out.find('\n', start)) != std::string::npos;
         start = nl + 1) {
      std::string l = out.substr(start, nl - start);
      if (!l.empty() && l.back() == '\r') {
        l.pop_back();
      }
      if (l.rfind(readyPrefix, 0) == 0) {
        readyLine = l;
        return;
      }
    }
    const bool ended =
        WaitForSingleObject(static_cast<HANDLE>(process_), 0) == WAIT_OBJECT_0;
    // Checked after the read, so even a timeout of 0 looks at the output once.
    if (ended || GetTickCount64() >= deadline) {
      break;
    }
    Sleep(50);
  }
  // Must come before Stop, which deletes the folder holding this file.
  const std::string err = ReadShared(errFile);
  Stop();
  LocalError(argv[0] + " did not start: " + err.substr(0, err.find('\n')));
}

BackgroundProcess::~BackgroundProcess() { Stop(); }

// Can be called again, as the destructor does after an explicit Stop: each member is cleared once
// released. The result is the program's own exit code if it had already ended, otherwise 0.
int BackgroundProcess::Stop() {
  int status = 0;
  if (process_ != nullptr) {
    const HANDLE process = static_cast<HANDLE>(process_);
    DWORD code = 0;
    if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
      GetExitCodeProcess(process, &code);
      status = static_cast<int>(code);
    } else {
      // Windows has no polite stop for a program without a console: the
      // servers keep nothing that an end cuts short.
      TerminateProcess(process, 0);
      // Gives the process up to five seconds to be gone, as its open output files would hinder the
      // removal below.
      WaitForSingleObject(process, 5000);
    }
    CloseHandle(process);
    process_ = nullptr;
  }
  if (job_ != nullptr) {
    // With the kill-on-close limit this also ends processes the server left running in the job,
    // before their files are removed.
    CloseHandle(static_cast<HANDLE>(job_));
    job_ = nullptr;
  }
  if (!ioDir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(WideFromUtf8(ioDir_)),
                                ec);
    ioDir_.clear();
  }
  return status;
}

}  // namespace pyx
