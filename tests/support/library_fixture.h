// Runs each test against a fresh copy of the library, dlopened from a folder
// of its own with the chosen stand-in companions beside it, so that process
// attach and detach, the library's folder and the loader run for real.
#ifndef WENDREL_TESTS_SUPPORT_LIBRARY_FIXTURE_H_
#define WENDREL_TESTS_SUPPORT_LIBRARY_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/library_api.h"

namespace wendrel::testing {

// Control of the recording Engine that the library loaded.
class RecordingEngine {
 public:
  void Attach(void* handle);
  bool attached() const { return handle_ != nullptr; }

  // The entry answers this text from now on; nullptr makes it return null.
  void SetAnswer(int ordinal, const char* answer);
  void SetAnswerBytes(int ordinal, const std::string& answer);
  // Back to the default answer of the entry.
  void ClearAnswer(int ordinal);
  void ResetAnswers();
  void ClearCalls();
  int CallCount(int ordinal) const;
  int TotalCalls() const;
  // The bytes of every argument of one call; nullopt for a null argument.
  std::vector<std::optional<std::string>> Args(int ordinal, int call) const;
  // The argument of the last call of the ordinal.
  std::string LastArg(int ordinal, int arg) const;

 private:
  void* Symbol(const char* name) const;
  void* handle_ = nullptr;
};

// Control of the recording Dialog library.
class RecordingDialog {
 public:
  void Attach(void* handle);
  bool attached() const { return handle_ != nullptr; }
  // The identifier the selection answers; nullptr makes it a cancel.
  void SetChoice(const char* certID);
  int SelectCount() const;
  // The certID and allowExpired texts of one selection.
  std::vector<std::string> SelectArgs(int call) const;
  int Registrations() const;
  void* Callback(int n) const;
  void Reset();

 private:
  void* Symbol(const char* name) const;
  void* handle_ = nullptr;
};

enum class EngineVariant { kFull, kWithout67, kWithout3, kMissing };
enum class DialogVariant { kFull, kWithout3, kMissing };

struct Layout {
  EngineVariant engine = EngineVariant::kFull;
  DialogVariant dialog = DialogVariant::kFull;
};

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  virtual Layout layout() const { return {}; }

  // Everything the library writes to standard output while fn runs.
 public:
  static std::string CaptureStdout(const std::function<void()>& fn);

 protected:
  // Loads the stub certificate through LoadUserKeyCert and checks it worked.
  void LoadStubCert();
  // The last code, with the message printed on mismatch.
  void ExpectCode(int32_t expected);
  // The last-error message as the bytes GetLastErrorMsg gives.
  std::string LastMessage();
  // Takes a result buffer: its text (empty for null), released.
  std::string Take(char* buffer);

  // Unloads and loads the library copy again (a new process attach).
  void ReloadLibrary();
  // The two halves of it, for a look in between.
  void UnloadLibrary() { CloseLibrary(); }
  void LoadLibraryAgain() { OpenLibrary(); }

  LibraryApi api{};
  RecordingEngine engine;
  RecordingDialog dialog;
  std::string folder;       // with a trailing "/"
  std::string libraryPath;  // the copy that is loaded

 private:
  void OpenLibrary();
  void CloseLibrary();
  void* library_ = nullptr;
  void* engineHandle_ = nullptr;
  void* dialogHandle_ = nullptr;
};

class InitializedLibraryTest : public LibraryTest {
 protected:
  void SetUp() override;
};

// The EUC-KR bytes of a UTF-8 text, for comparing messages.
std::string EucKr(const std::string& utf8);

}  // namespace wendrel::testing

#endif  // WENDREL_TESTS_SUPPORT_LIBRARY_FIXTURE_H_
