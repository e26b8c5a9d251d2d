// What the test fixtures need of the system, so that one fixture serves the
// Linux and the Windows build: loading a library and finding its symbols,
// temporary folders, the process's standard output, EUC-KR text.
#ifndef WENDREL_TESTS_SUPPORT_TEST_PLATFORM_H_
#define WENDREL_TESTS_SUPPORT_TEST_PLATFORM_H_

#include <functional>
#include <map>
#include <string>

namespace wendrel::testing {

// True in the Windows build: the tests that expect another result there say
// so next to the Linux result.
extern const bool kWindowsBuild;

// The file name of the library as the system names it.
extern const char* const kLibraryFileName;

// path with every "/" as the system's separator.
std::string NativePath(std::string path);

// Loads the library at path (a UTF-8 path); null on failure, with the
// system's reason in *error.
void* OpenModule(const std::string& path, std::string* error);
// A symbol exported by name; null when there is none.
void* ModuleSymbol(void* module, const char* name);
void CloseModule(void* module);
// Whether the library at path (a UTF-8 path) is loaded in the process now,
// asked without loading it.
bool IsModuleLoaded(const std::string& path);
// The UTF-8 path of the loaded module that holds address; empty when none.
std::string ModulePathOf(const void* address);
// A symbol of the module already loaded from path, found without loading
// it; null when the module is not loaded or has no such symbol.
void* LoadedModuleSymbol(const std::string& path, const char* name);

// A new empty folder under the system's temporary folder, its path ending in
// the system's separator; empty when none can be made.
std::string MakeTemporaryFolder(const char* prefix);

// Sets WENDRELPYX_DIAGNOSTICS for the process (null: unsets it), the way a
// host would before Initialize.
void SetDiagnosticSetting(const char* value);

// Everything written to the process's standard output while fn runs.
std::string CaptureStandardOutput(const std::function<void()>& fn);

// The EUC-KR bytes of a UTF-8 text; false when it has none.
bool Utf8ToEucKr(const std::string& utf8, std::string* out);

// Sets the process's file-creation mask (umask) and gives the old one; on
// Windows, whose files have no mode, it does nothing.
unsigned SetFileCreationMask(unsigned mask);

// The folder the system gives for the program files (CSIDL 38) or the
// 32-bit program files (42): the Linux build's stand-in /opt for both, on
// Windows the system's own folders.
std::string ProgramFilesFolder(int number);

// Makes the profile folder (CSIDL 40) that the library finds, for one test,
// the folder given, or no folder at all for null; the old one is back at
// the end. On Linux that is HOME. On Windows the library asks
// SHGetSpecialFolderPathW, which reads the user's profile and no variable:
// the test program's import of it, and that of every wendrelPyx.dll loaded
// at construction, is pointed at an answer of the test's own, so that
// nothing of this is in the library.
class ScopedProfileFolder {
 public:
  explicit ScopedProfileFolder(const char* folder);
  explicit ScopedProfileFolder(const std::string& folder)
      : ScopedProfileFolder(folder.c_str()) {}
  ~ScopedProfileFolder();
  ScopedProfileFolder(const ScopedProfileFolder&) = delete;
  ScopedProfileFolder& operator=(const ScopedProfileFolder&) = delete;

 private:
  bool hadOld_ = false;
  std::string old_;
};

// A part of a test that ends its process (a crash in the middle of a save)
// runs in a child process. The child is fork()ed on Linux and has the
// parent's state; on Windows it is the test program started again with
// CreateProcessW, which runs the body before any test: a body does all it
// needs itself, from its argument.
using ChildBody = int (*)(const std::string& argument);

inline std::map<std::string, ChildBody>& ChildBodies() {
  static std::map<std::string, ChildBody> bodies;
  return bodies;
}

// For a constant at namespace scope, so that the body is known before main.
inline bool RegisterChildBody(const char* name, ChildBody body) {
  return ChildBodies().emplace(name, body).second;
}

// Runs the body registered under name in a child process and gives its exit
// status; -1 when it could not be started or did not end by exiting.
int RunChild(const char* name, const std::string& argument);

}  // namespace wendrel::testing

#endif  // WENDREL_TESTS_SUPPORT_TEST_PLATFORM_H_
