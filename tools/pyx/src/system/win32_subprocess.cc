// The demo's helpers on Windows under Wine: npki-keygen.exe is a Windows
// program, started with CreateProcessW; the test TSA server and openssl are
// Linux programs, started through Wine's own spawn call (ntdll's
// __wine_unix_spawnvp) by /bin/sh, with the Windows paths among their
// arguments turned into Linux ones (kernel32's wine_get_unix_file_name).
// Windows has neither call: there the demo says it needs Wine.
#include <windows.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/ascii.h"
#include "base/win32_module.h"
#include "failure.h"
#include "file_io.h"
#include "subprocess.h"
#include "temp_dir.h"
#include "wide_text.h"

namespace pyx {
namespace {

using UnixSpawn = long (*)(char* const argv[], int wait);
using UnixFileName = char* (*)(LPCWSTR);

// Finds an export of a module that is already loaded in this process; it loads nothing itself. The
// result is null when either the module or the name is missing, and that null is how the two
// callers tell plain Windows from Wine.
template <typename T>
T WineEntry(const wchar_t* module, const char* name) {
  HMODULE m = GetModuleHandleW(module);
  FARPROC p = m != nullptr ? GetProcAddress(m, name) : nullptr;
  T entry = nullptr;
  // The address is copied bytewise because FARPROC and T are unrelated function pointer types; the
  // assertion keeps memcpy from reading or writing past either one.
  static_assert(sizeof entry == sizeof p);
  std::memcpy(&entry, &p, sizeof entry);
  return entry;
}

UnixSpawn Spawn() {
  // Looked up once and then kept, a null result included, so on plain Windows a later call ends in
  // LocalError again. LocalError must not return, or the callers would call through a null
  // pointer.
  static const UnixSpawn spawn =
      WineEntry<UnixSpawn>(L"ntdll.dll", "__wine_unix_spawnvp");
  if (spawn == nullptr) {
    LocalError("the demo's Linux helpers need Wine");
  }
  return spawn;
}

// Wants a drive letter, a colon and a separator: "C:\x" and "C:/x" pass, while "C:x", "/tmp/x" and
// option names do not and reach the Linux program unchanged.
bool IsWindowsPath(const std::string& s) {
  return s.size() >= 3 && std::isalpha(static_cast<unsigned char>(s[0])) &&
         s[1] == ':' && (s[2] == '\\' || s[2] == '/');
}

std::string LinuxPathOf(const std::string& windowsPath) {
  static const UnixFileName unixName =
      WineEntry<UnixFileName>(L"kernel32.dll", "wine_get_unix_file_name");
  if (unixName == nullptr) {
    LocalError("the demo's Linux helpers need Wine");
  }
  // Paths arrive with mixed separators, since TempDir's operator/ and this file join names with
  // '/': "C:\Temp\pyx-tool-8-1/in" becomes "C:\Temp\pyx-tool-8-1\in" before Wine is asked.
  std::string path = windowsPath;
  for (char& c : path) {
    if (c == '/') {
      c = '\\';
    }
  }
  const std::wstring wide = WideFromUtf8(path);
  // Text that is not UTF-8 gives an empty wide string and is handled like a path Wine cannot map.
  char* name = wide.empty() ? nullptr : unixName(wide.c_str());
  if (name == nullptr) {
    LocalError("no Linux path for " + windowsPath);
  }
  // The name is a block of the process heap that belongs to the caller, so it is copied first and
  // then given back with HeapFree.
  std::string out(name);
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

// Inside single quotes the shell takes everything literally except the quote itself, so a quote
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An empty
// string becomes '' and still counts as an argument.
std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

// Runs a shell line on the Linux side and waits for it; its status, or -1.
int RunShell(const std::string& line) {
  std::string shell = "/bin/sh";
  std::string dashC = "-c";
  std::string text = line;
  // The spawn call takes pointers to mutable characters, so the three strings are local copies
  // that outlive the call. The null pointer ends the list.
  char* argv[] = {shell.data(), dashC.data(), text.data(), nullptr};
  const long status = Spawn()(argv, 1);
  // An exit status fits in 0 to 255; any other value means the shell gave no usable status and
  // becomes -1, which callers comparing with 0 treat as failure.
  return status >= 0 && status < 256 ? static_cast<int>(status) : -1;
}

// A Linux program's command line: every Windows path becomes a Linux one.
std::string LinuxCommand(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& a : argv) {
    // An argument is converted as a whole or not at all: "C:\a" is turned into a Linux path, but
    // "--out=C:\a" does not start with a drive letter and stays. Conversion comes before quoting,
    // because the quotes would hide the drive letter.
    line += (line.empty() ? "" : " ") +
            ShellQuote(IsWindowsPath(a) ? LinuxPathOf(a) : a);
  }
  return line;
}

bool EndsWithExe(const std::string& path) {
  return wendrel::base::EndsWithIgnoringCase(path, ".exe");
}

// One argument quoted the way CommandLineToArgvW reads it back.
std::wstring QuoteArgument(const std::wstring& arg) {
  // A plain argument goes through as it is. An empty one must take the quoted path below, or it
  // would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return arg;
  }
  std::wstring out = L"\"";
  // Backslashes are held back until the next character is known, because they are special before a
  // double quote and plain elsewhere. Before a quote they are doubled and one more escapes the
  // quote: one backslash and a quote become three backslashes and a quote.
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// Owns one Win32 handle and closes it on destruction. Both null and INVALID_HANDLE_VALUE count as
// no handle, since CreateFileW reports failure with the latter. Copying is off because two owners
// would close the same handle twice.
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
  HANDLE* out() { return &h_; }

 private:
  HANDLE h_;
};

HANDLE InheritableFile(const std::string& path, bool write) {
  // TRUE marks the handle inheritable; without it the child could not use it as a standard stream.
  // Reading and writing are both shared because RunWindows reads the output files while its own
  // handles are still open.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileW(
      WideFromUtf8(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
      FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
      write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A Windows program with files for its standard streams.
ToolResult RunWindows(const std::vector<std::string>& argv,
                      const std::string& input, int timeoutMs) {
  ToolResult result;
  // Declared before the handles and so destroyed after them: the files are closed by the time the
  // folder is removed, which Windows needs to delete them.
  TempDir io("pyx-tool");
  WriteFile(io / "in", input);
  Handle in(InheritableFile(io / "in", false));
  Handle out(InheritableFile(io / "out", true));
  Handle err(InheritableFile(io / "err", true));
  if (in.get() == INVALID_HANDLE_VALUE || out.get() == INVALID_HANDLE_VALUE ||
      err.get() == INVALID_HANDLE_VALUE) {
    return result;
  }
  std::wstring line;
  for (const std::string& a : argv) {
    line += (line.empty() ? L"" : L" ") + QuoteArgument(WideFromUtf8(a));
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in.get();
  si.hStdOutput = out.get();
  si.hStdError = err.get();
  PROCESS_INFORMATION pi{};
  const std::wstring program = WideFromUtf8(argv[0]);
  // The program is named separately, so the command line is not searched for it. The line is
  // passed as a writable buffer because CreateProcessW may change it, and TRUE lets the child
  // inherit the three stream handles.
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                      CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
    result.err = "cannot start " + argv[0];
    return result;
  }
  Handle process(pi.hProcess);
  Handle thread(pi.hThread);
  if (WaitForSingleObject(pi.hProcess, static_cast<DWORD>(timeoutMs)) !=
      WAIT_OBJECT_0) {
    // Termination is asynchronous, so the second wait makes sure the child has ended before its
    // output is read. The status 137 is what a shell reports for a process ended by SIGKILL (128 +
    // 9).
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, INFINITE);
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

// A Linux program through the shell, its streams in files of a private
// folder; `timeout` ends it when it takes too long.
ToolResult RunLinux(const std::vector<std::string>& argv,
                    const std::string& input, int timeoutMs) {
  ToolResult result;
  TempDir io("pyx-tool");
  WriteFile(io / "in", input);
  // Rounded up to whole seconds, so a short limit does not turn into 0, which `timeout` takes as
  // no limit: 1 ms gives 1, 1500 ms gives 2, 60000 ms gives 60.
  const std::string seconds = std::to_string((timeoutMs + 999) / 1000);
  // The redirections belong to the shell, so they cover `timeout` and the program alike. With -k 5
  // a program that ignores SIGTERM gets SIGKILL five seconds later. A run that ends by SIGTERM at
  // the limit gives status 124, not the 137 of RunWindows.
  result.status =
      RunShell("timeout -k 5 " + seconds + " " + LinuxCommand(argv) + " <" +
               ShellQuote(LinuxPathOf(io / "in")) + " >" +
               ShellQuote(LinuxPathOf(io / "out")) + " 2>" +
               ShellQuote(LinuxPathOf(io / "err")));
  result.out = ReadFile(io / "out");
  result.err = ReadFile(io / "err");
  return result;
}

}  // namespace

// The ending of argv[0] alone picks the side: ".exe" in any case goes to CreateProcessW,
// everything else to the Linux shell. An empty list returns a default result, because both
// branches read argv[0].
ToolResult RunTool(const std::vector<std::string>& argv,
                   const std::string& input, int timeoutMs,
                   bool /*newSession: a detached Windows program has no
                          console, a Linux one no terminal*/) {
  if (argv.empty()) {
    return {};
  }
  return EndsWithExe(argv[0]) ? RunWindows(argv, input, timeoutMs)
                              : RunLinux(argv, input, timeoutMs);
}

// RunShell hands back a status and no text, so the answer travels through a file. The path found
// is a Linux one, which RunTool later passes to the shell unchanged.
std::optional<std::string> FindOnPath(const std::string& name) {
  TempDir io("pyx-which");
  if (RunShell("command -v " + ShellQuote(name) + " >" +
               ShellQuote(LinuxPathOf(io / "out"))) != 0) {
    return std::nullopt;
  }
  std::string path = ReadFile(io / "out");
  path = path.substr(0, path.find('\n'));
  if (path.empty()) {
    return std::nullopt;
  }
  return path;
}

std::string OwnFolder() {
  const std::optional<std::wstring> name =
      wendrel::base::ModuleFileName(nullptr);
  if (!name) {
    return ".";
  }
  // Cuts at the last separator of either kind: "C:\pyx\bin\pyx.exe" gives "C:\pyx\bin". A name
  // without a separator, or no name at all, gives the current folder.
  const std::size_t slash = name->find_last_of(L"\\/");
  return slash == std::wstring::npos ? "."
                                     : Utf8FromWide(name->substr(0, slash));
}

std::string ProgramFileName(const std::string& name) { return name + ".exe"; }

bool IsProgram(const std::string& path) {
  if (IsWindowsPath(path) || EndsWithExe(path)) {
    // The error code overload keeps a missing or unreachable file from throwing; it then counts as
    // no program.
    std::error_code ec;
    const std::wstring wide = WideFromUtf8(path);
    return !wide.empty() &&
           std::filesystem::is_regular_file(std::filesystem::path(wide), ec);
  }
  // A Linux program, named by its Linux path.
  return RunShell("test -x " + ShellQuote(path)) == 0;
}

std::string HelperPath(const std::string& path) {
  return IsWindowsPath(path) ? LinuxPathOf(path) : path;
}

// Starts the server without waiting for its end, then polls its output file until a complete line
// begins with readyPrefix, which goes to readyLine whole. When the time runs out it stops the
// server and reports the first line of its error output.
BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv,
                                     const std::string& readyPrefix,
                                     std::string& readyLine, int timeoutMs) {
  TempDir io("pyx-server");
  io.Keep();  // removed by Stop
  ioDir_ = io.path();
  const std::string pidFile = LinuxPathOf(ioDir_ + "/pid");
  // The server ends by itself after an hour if pyx dies without stopping
  // it; `exec` keeps the pid the one of `timeout`, which passes SIGTERM on.
  std::string shell = "/bin/sh";
  std::string dashC = "-c";
  std::string line = "echo $$ >" + ShellQuote(pidFile) +
                     "; exec timeout 3600 " + LinuxCommand(argv) +
                     " </dev/null >" +
                     ShellQuote(LinuxPathOf(ioDir_ + "/out")) + " 2>" +
                     ShellQuote(LinuxPathOf(ioDir_ + "/err"));
  char* args[] = {shell.data(), dashC.data(), line.data(), nullptr};
  if (Spawn()(args, 0) != 0) {
    LocalError("cannot start " + argv[0]);
  }
  // Set once the spawn has succeeded, because Stop signals the process just when this is true.
  running_ = true;
  const auto deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
  while (GetTickCount64() < deadline) {
    std::error_code ec;
    const std::wstring outFile = WideFromUtf8(ioDir_ + "/out");
    if (std::filesystem::exists(std::filesystem::path(outFile), ec)) {
      const std::string out = ReadFile(ioDir_ + "/out");
      std::size_t start = 0;
      while (start < out.size()) {
        const std::size_t nl = out.find('\n', start);
        // A last line without its newline may still be half written, so it is left for the next
        // round, which reads the file from the start again.
        if (nl == std::string::npos) {
          break;
        }
        const std::string l = out.substr(start, nl - start);
        if (l.rfind(readyPrefix, 0) == 0) {
          readyLine = l;
          return;
        }
        start = nl + 1;
      }
    }
    Sleep(50);
  }
  std::string err;
  std::error_code ec;
  if (std::filesystem::exists(
          std::filesystem::path(WideFromUtf8(ioDir_ + "/err")), ec)) {
    // Read before Stop, which deletes the folder this file is in. Stop is called by hand because a
    // destructor does not run for an object whose constructor throws.
    err = ReadFile(ioDir_ + "/err");
  }
  Stop();
  LocalError(argv[0] + " did not start: " + err.substr(0, err.find('\n')));
}

BackgroundProcess::~BackgroundProcess() { Stop(); }

// Ends the server and removes its folder. Both steps clear their own mark, so a second call, such
// as the destructor's after an explicit Stop, does nothing and returns 0.
int BackgroundProcess::Stop() {
  int status = 0;
  if (running_) {
    running_ = false;
    const std::string pid = ShellQuote(LinuxPathOf(ioDir_ + "/pid"));
    // SIGTERM, then up to five seconds for it to end.
    status = RunShell("p=$(cat " + pid +
                      ") || exit 1; kill -TERM \"$p\" 2>/dev/null; i=0; "
                      "while kill -0 \"$p\" 2>/dev/null && [ $i -lt 100 ]; do "
                      "sleep 0.05; i=$((i+1)); done; ! kill -0 \"$p\" "
                      "2>/dev/null");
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
