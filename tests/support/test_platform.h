// What the test fixtures need of the system, so that one fixture serves the
// Linux and the Windows build: loading a library and finding its symbols,
// temporary folders, the process's standard output, EUC-KR text.
#ifndef WENDREL_TESTS_SUPPORT_TEST_PLATFORM_H_
#define WENDREL_TESTS_SUPPORT_TEST_PLATFORM_H_

#include <functional>
#include <string>

namespace wendrel::testing {

// The file name of the library as the system names it.
extern const char* const kLibraryFileName;

// Loads the library at path (a UTF-8 path); null on failure, with the
// system's reason in *error.
void* OpenModule(const std::string& path, std::string* error);
// A symbol exported by name; null when there is none.
void* ModuleSymbol(void* module, const char* name);
void CloseModule(void* module);

// A new empty folder under the system's temporary folder, its path ending in
// the system's separator; empty when none can be made.
std::string MakeTemporaryFolder(const char* prefix);

// Everything written to the process's standard output while fn runs.
std::string CaptureStandardOutput(const std::function<void()>& fn);

// The EUC-KR bytes of a UTF-8 text; false when it has none.
bool Utf8ToEucKr(const std::string& utf8, std::string* out);

}  // namespace wendrel::testing

#endif  // WENDREL_TESTS_SUPPORT_TEST_PLATFORM_H_
