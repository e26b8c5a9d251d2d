#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <psapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "base/win32_module.h"
#include "base/wide_text.h"
#include "support/test_platform.h"

namespace wendrel::testing {
namespace {

// Test texts are UTF-8; bytes that are not become U+FFFD.
std::wstring Wide(const std::string& utf8) {
  // A conversion that yields no value becomes an empty text, so callers have no failure to handle.
  return base::WideFromCodePage(utf8, CP_UTF8, false).value_or(L"");
}

std::string Utf8(const std::wstring& wide) { return base::Utf8FromWide(wide); }

// ---- The profile folder the library is given ----

using SpecialFolderFunction = BOOL(WINAPI*)(HWND, LPWSTR, int, BOOL);

// Filled by the first ScopedProfileFolder before a slot is patched, because TestSpecialFolder
// forwards through it.
SpecialFolderFunction gSystemSpecialFolder = nullptr;
// Kept apart from the path so that "no profile folder" can be told from an empty path.
bool gHasProfileFolder = false;
std::wstring gProfileFolder;

// Takes the place of SHGetSpecialFolderPathW in patched modules, so its signature and calling
// convention must match that function's.
BOOL WINAPI TestSpecialFolder(HWND owner, LPWSTR path, int number,
                              BOOL create) {
  if (number != CSIDL_PROFILE) {
    return gSystemSpecialFolder(owner, path, number, create);
  }
  // The caller's buffer holds MAX_PATH (260) characters with the terminator, so a path of 259 fits
  // and one of 260 is answered as if there were no folder.
  if (!gHasProfileFolder || gProfileFolder.size() >= MAX_PATH) {
    return FALSE;
  }
  std::memcpy(path, gProfileFolder.c_str(),
              (gProfileFolder.size() + 1) * sizeof(wchar_t));
  return TRUE;
}

// The import address table slot of shell32's SHGetSpecialFolderPathW in
// module, or null when the module does not import it.
void** SpecialFolderSlot(HMODULE module) {
  // A module handle is the address its image is mapped at, and the offsets in the headers and
  // import tables are relative to it.
  auto* base = reinterpret_cast<BYTE*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) {
    return nullptr;
  }
  // The descriptor list has no count; an entry whose Name is zero ends it.
  for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(
           base + imports.VirtualAddress);
       entry->Name != 0; ++entry) {
    if (_stricmp(reinterpret_cast<char*>(base + entry->Name),
                 "shell32.dll") != 0) {
      continue;
    }
    // Two parallel arrays describe a DLL's imports: the loader writes the resolved addresses into
    // FirstThunk, while OriginalFirstThunk keeps the names. The two pointers must advance together
    // so that the name found belongs to the slot returned.
    auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
    auto* name = reinterpret_cast<IMAGE_THUNK_DATA*>(
        base + (entry->OriginalFirstThunk != 0 ? entry->OriginalFirstThunk
                                               : entry->FirstThunk));
    for (; name->u1.AddressOfData != 0; ++name, ++slot) {
      // An import by ordinal carries no name to compare.
      if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) {
        continue;
      }
      auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(
          base + name->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<char*>(byName->Name),
                      "SHGetSpecialFolderPathW") == 0) {
        return reinterpret_cast<void**>(&slot->u1.Function);
      }
    }
  }
  return nullptr;
}

void WriteSlot(void** slot, void* value) {
  DWORD old = 0;
  // Import tables are usually read-only once loaded, so the page is opened for the write and then
  // given its former protection. If it can't be opened, the slot keeps its value.
  if (VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old)) {
    *slot = value;
    VirtualProtect(slot, sizeof *slot, old, &old);
  }
}

// The test program and every copy of the library loaded now.
std::vector<HMODULE> ModulesAskingForFolders() {
  // A null name gives the program itself, which is listed even if the enumeration fails.
  std::vector<HMODULE> modules{GetModuleHandleW(nullptr)};
  HMODULE loaded[1024];
  DWORD bytes = 0;
  if (!EnumProcessModules(GetCurrentProcess(), loaded, sizeof loaded,
                          &bytes)) {
    return modules;
  }
  // The byte count reports the room needed for all modules, which can exceed the array, so it is
  // capped at the 1024 entries there are.
  size_t count = std::min<size_t>(bytes / sizeof(HMODULE), 1024);
  for (size_t i = 0; i < count; ++i) {
    wchar_t path[MAX_PATH * 4];
    DWORD length = GetModuleFileNameW(loaded[i], path, MAX_PATH * 4);
    std::wstring file(path, length);
    size_t slash = file.find_last_of(L"\\/");
    // Compares the part after the last separator without regard to case, so copies loaded from
    // different folders all match.
    if (_wcsicmp(file.c_str() + (slash == std::wstring::npos ? 0 : slash + 1),
                 L"wendrelPyx.dll") == 0) {
      modules.push_back(loaded[i]);
    }
  }
  return modules;
}

// Patched slots, so that the destructor puts back what it changed.
std::vector<void**> gPatchedSlots;

// ---- Child processes ----

constexpr wchar_t kChildName[] = L"WENDREL_TEST_CHILD";
constexpr wchar_t kChildArgument[] = L"WENDREL_TEST_CHILD_ARGUMENT";

// An unset variable and an empty one both give an empty text. A length of 32768 or more means the
// value did not fit the buffer.
std::string Variable(const wchar_t* name) {
  wchar_t value[32768];
  DWORD length = GetEnvironmentVariableW(name, value, 32768);
  if (length == 0 || length >= 32768) {
    return {};
  }
  return Utf8(std::wstring(value, length));
}

// In a child, runs its body before the first test and ends the process
// with the body's result.
class ChildEnvironment : public ::testing::Environment {
 public:
  // Without the variable this is an ordinary test run and nothing happens.
  void SetUp() override {
    std::string name = Variable(kChildName);
    if (name.empty()) {
      return;
    }
    auto found = ChildBodies().find(name);
    // _Exit skips static destructors and exit handlers, so the process ends right after the body.
    // Status 125 means that no body is registered under the name.
    std::_Exit(found != ChildBodies().end()
                   ? found->second(Variable(kChildArgument))
                   : 125);
  }
};

// Initialised before main, so the environment is registered by the time the tests run. Google Test
// owns the object and deletes it.
[[maybe_unused]] ::testing::Environment* const kChildEnvironment =
    ::testing::AddGlobalTestEnvironment(new ChildEnvironment);

}  // namespace

// A const at namespace scope is local to its file unless declared extern first; the header's
// declarations make these two visible to the tests.
const bool kWindowsBuild = true;
const char* const kLibraryFileName = "wendrelPyx.dll";

std::string NativePath(std::string path) {
  for (char& c : path) {
    if (c == '/') {
      c = '\\';
    }
  }
  return path;
}

void* OpenModule(const std::string& path, std::string* error) {
  // The altered search path makes Windows look for the library's own dependencies in the library's
  // folder instead of the test program's.
  HMODULE module = LoadLibraryExW(Wide(path).c_str(), nullptr,
                                  LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr && error != nullptr) {
    *error = "LoadLibraryExW error " + std::to_string(GetLastError());
  }
  return module;
}

void* ModuleSymbol(void* module, const char* name) {
  if (module == nullptr) {
    return nullptr;
  }
  FARPROC entry = GetProcAddress(static_cast<HMODULE>(module), name);
  void* address = nullptr;
  // Copies the bits because a function pointer has no portable cast to void*.
  std::memcpy(&address, &entry, sizeof address);
  return address;
}

void CloseModule(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }

bool IsModuleLoaded(const std::string& path) {
  // Takes no reference, so asking does not keep the library loaded.
  return GetModuleHandleW(Wide(path).c_str()) != nullptr;
}

std::string ModulePathOf(const void* address) {
  const HMODULE module = base::ModuleOf(address);
  const std::optional<std::wstring> path =
      module != nullptr ? base::ModuleFileName(module) : std::nullopt;
  return path ? Utf8(*path) : std::string();
}

// GetModuleHandleW takes no reference: the module stays loaded through the
// caller's own.
void* LoadedModuleSymbol(const std::string& path, const char* name) {
  HMODULE module = GetModuleHandleW(Wide(path).c_str());
  return module != nullptr ? ModuleSymbol(module, name) : nullptr;
}

std::string MakeTemporaryFolder(const char* prefix) {
  wchar_t temp[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) {
    return {};
  }
  // Shared by all calls in the process. With the process id it sets names apart: prefix "a" in
  // process 1234 gives "a-1234-1", then "a-1234-2".
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring folder = std::wstring(temp) + Wide(prefix) + L"-" +
                          std::to_wstring(GetCurrentProcessId()) + L"-" +
                          std::to_wstring(++counter);
    // Creation fails when the name exists, so a folder that is returned is new and empty; a taken
    // name moves on to the next number.
    if (CreateDirectoryW(folder.c_str(), nullptr)) {
      return Utf8(folder) + "\\";
    }
  }
  return {};
}

// The library writes to the standard output handle; _dup2 on descriptor 1
// moves that handle too.
void SetDiagnosticSetting(const char* value) {
  SetEnvironmentVariableW(L"WENDRELPYX_DIAGNOSTICS",
                          value != nullptr ? Wide(value).c_str() : nullptr);
}

// The library writes to the standard output handle; _dup2 on descriptor 1
// moves that handle too.
std::string CaptureStandardOutput(const std::function<void()>& fn) {
  // Text still buffered from before must reach the old output, or it would show up in the capture.
  std::fflush(stdout);
  std::string folder = MakeTemporaryFolder("wendrel-stdout");
  std::string path = folder + "out";
  int capture = _wopen(Wide(path).c_str(),
                       _O_CREAT | _O_TRUNC | _O_RDWR | _O_BINARY, 0600);
  if (capture < 0) {
    // The body still runs when there is no capture file, so the checks inside it are made.
    fn();
    return {};
  }
  int saved = _dup(1);
  _dup2(capture, 1);
  fn();
  // Flushes while descriptor 1 still points at the file; later the text would go to the restored
  // output.
  std::fflush(stdout);
  _dup2(saved, 1);
  _close(saved);
  std::string text;
  // The duplicated descriptors share one file position, which the writes left at the end.
  _lseek(capture, 0, SEEK_SET);
  char buffer[4096];
  int n;
  while ((n = _read(capture, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<size_t>(n));
  }
  _close(capture);
  // The file is closed and deleted first, since RemoveDirectoryW takes only an empty folder.
  DeleteFileW(Wide(path).c_str());
  RemoveDirectoryW(Wide(folder).c_str());
  return text;
}

// Code page 949 holds EUC-KR with the same bytes; Wine has no 51949.
bool Utf8ToEucKr(const std::string& utf8, std::string* out) {
  std::wstring wide = Wide(utf8);
  out->clear();
  // WideCharToMultiByte treats a length of zero as an error, so an empty text is answered here.
  if (wide.empty()) {
    return true;
  }
  BOOL usedDefault = FALSE;
  // The first call measures and the second converts: U+AC00 needs two bytes and becomes B0 A1.
  int n = WideCharToMultiByte(949, 0, wide.data(),
                              static_cast<int>(wide.size()), nullptr, 0,
                              nullptr, &usedDefault);
  if (n <= 0) {
    return false;
  }
  out->resize(static_cast<size_t>(n));
  WideCharToMultiByte(949, 0, wide.data(), static_cast<int>(wide.size()),
                      out->data(), n, nullptr, &usedDefault);
  // A character that code page 949 lacks was replaced by the default one, which counts as failure
  // although *out has been filled.
  return !usedDefault;
}

unsigned SetFileCreationMask(unsigned) { return 0; }

std::string ProgramFilesFolder(int number) {
  wchar_t buffer[MAX_PATH + 1] = {};
  if ((number != CSIDL_PROGRAM_FILES && number != CSIDL_PROGRAM_FILESX86) ||
      !SHGetSpecialFolderPathW(nullptr, buffer, number, FALSE)) {
    return {};
  }
  return Utf8(buffer);
}

ScopedProfileFolder::ScopedProfileFolder(const char* folder) {
  if (gSystemSpecialFolder == nullptr) {
    // The function itself, never a stub that jumps through a patched slot.
    FARPROC system = GetProcAddress(GetModuleHandleW(L"shell32.dll"),
                                    "SHGetSpecialFolderPathW");
    std::memcpy(&gSystemSpecialFolder, &system, sizeof system);
  }
  // Saves the answer in force so that nested objects can restore it in reverse order.
  hadOld_ = gHasProfileFolder;
  old_ = Utf8(gProfileFolder);
  gHasProfileFolder = folder != nullptr;
  gProfileFolder = folder != nullptr ? Wide(folder) : std::wstring();
  // Modules are looked up now, so a library loaded later is not redirected by this object.
  for (HMODULE module : ModulesAskingForFolders()) {
    void** slot = SpecialFolderSlot(module);
    // A slot that an outer object patched is skipped, which keeps it in the list once.
    if (slot != nullptr && *slot != reinterpret_cast<void*>(&TestSpecialFolder)) {
      WriteSlot(slot, reinterpret_cast<void*>(&TestSpecialFolder));
      gPatchedSlots.push_back(slot);
    }
  }
  // Without a patched slot the library would see the user's real profile, so the test is failed.
  if (gPatchedSlots.empty()) {
    ADD_FAILURE() << "no module imports SHGetSpecialFolderPathW";
  }
}

ScopedProfileFolder::~ScopedProfileFolder() {
  gHasProfileFolder = hadOld_;
  gProfileFolder = Wide(old_);
  // The outermost one puts the system's function back.
  if (!hadOld_ && !gPatchedSlots.empty()) {
    for (void** slot : gPatchedSlots) {
      WriteSlot(slot, reinterpret_cast<void*>(gSystemSpecialFolder));
    }
    gPatchedSlots.clear();
  }
}

// Works only inside a running test, whose name becomes the child's filter.
int RunChild(const char* name, const std::string& argument) {
  wchar_t program[32768];
  DWORD length = GetModuleFileNameW(nullptr, program, 32768);
  if (length == 0 || length >= 32768) {
    return -1;
  }
  // The child is given the current test alone, so that the environments
  // are set up (Google Test sets none up without a test to run); its body
  // ends it before the test starts.
  const ::testing::TestInfo* test =
      ::testing::UnitTest::GetInstance()->current_test_info();
  if (test == nullptr) {
    return -1;
  }
  std::wstring commandLine =
      L"\"" + std::wstring(program, length) + L"\" --gtest_filter=" +
      Wide(std::string(test->test_suite_name()) + "." + test->name());
  // The child inherits the environment as it stands at CreateProcessW. Both variables are removed
  // right after, whether or not it started, so later processes don't take themselves for this
  // child.
  SetEnvironmentVariableW(kChildName, Wide(name).c_str());
  SetEnvironmentVariableW(kChildArgument, Wide(argument).c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it gets the string's own buffer.
  BOOL started = CreateProcessW(program, commandLine.data(), nullptr, nullptr,
                                FALSE, 0, nullptr, nullptr, &startup, &process);
  SetEnvironmentVariableW(kChildName, nullptr);
  SetEnvironmentVariableW(kChildArgument, nullptr);
  if (!started) {
    return -1;
  }
  CloseHandle(process.hThread);
  DWORD status = static_cast<DWORD>(-1);
  // The exit code is final only once the process has ended, hence the wait without a time limit.
  if (WaitForSingleObject(process.hProcess, INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(process.hProcess, &status)) {
    status = static_cast<DWORD>(-1);
  }
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

}  // namespace wendrel::testing
