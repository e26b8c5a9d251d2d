/*
 * Gives each test a private copy of the library and function pointers into it, next to companions
 * whose recordings the test can read and steer. SetUp fills the folder, opens the companions and
 * then the library; TearDown unloads in the opposite order before it deletes the folder. The
 * recording classes keep only a module handle and look up a control function by name at each call.
 * They do not own that handle: the fixture closes it.
 */
#include "support/library_fixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/test_platform.h"

namespace wendrel::testing {
namespace {

namespace fs = std::filesystem;

// Null stands for a companion that is to be absent: SetUp then copies and opens nothing, and
// engine stays unattached. The return after the switch covers a value outside the enumerators.
const char* EngineFile(EngineVariant variant) {
  switch (variant) {
    case EngineVariant::kFull:
      return WENDREL_STUB_ENGINE;
    case EngineVariant::kWithout67:
      return WENDREL_STUB_ENGINE_NO67;
    case EngineVariant::kWithout3:
      return WENDREL_STUB_ENGINE_NO3;
    case EngineVariant::kMissing:
      return nullptr;
  }
  return nullptr;
}

const char* DialogFile(DialogVariant variant) {
  switch (variant) {
    case DialogVariant::kFull:
      return WENDREL_STUB_DIALOG;
    case DialogVariant::kWithout3:
      return WENDREL_STUB_DIALOG_NO3;
    case DialogVariant::kMissing:
      return nullptr;
  }
  return nullptr;
}

// Uses EXPECT because the fatal ASSERT macros need a function returning void. A failure is
// recorded with the loader's text, and the null handle is still returned.
void* OpenCompanion(const std::string& path) {
  std::string error;
  void* handle = OpenModule(path, &error);
  EXPECT_NE(handle, nullptr) << error;
  return handle;
}

// Going through u8string makes the path class read the bytes as UTF-8 instead of in the platform's
// narrow encoding.
fs::path FsPath(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// This overload of copy_file throws if the copy fails or the target exists, so each target name
// can be used once per folder.
void CopyFile(const char* from, const std::string& to) {
  fs::copy_file(FsPath(from), FsPath(to));
}

}  // namespace

// ---- RecordingEngine ----

void RecordingEngine::Attach(void* handle) { handle_ = handle; }

// The callers cast the result to the control function's type. The compiler cannot check that cast,
// so the signatures written below have to match the stub's.
void* RecordingEngine::Symbol(const char* name) const {
  void* symbol = ModuleSymbol(handle_, name);
  if (symbol == nullptr) {
    ADD_FAILURE() << "the recording Engine has no " << name;
  }
  return symbol;
}

void RecordingEngine::SetAnswer(int ordinal, const char* answer) {
  reinterpret_cast<void (*)(int, const char*)>(
      Symbol("stub_engine_set_answer"))(ordinal, answer);
}

// Passes the size along, so an answer may contain NUL bytes; SetAnswer hands over a bare pointer
// without a length.
void RecordingEngine::SetAnswerBytes(int ordinal, const std::string& answer) {
  reinterpret_cast<void (*)(int, const char*, size_t)>(Symbol(
      "stub_engine_set_answer_bytes"))(ordinal, answer.data(), answer.size());
}

void RecordingEngine::ClearAnswer(int ordinal) {
  reinterpret_cast<void (*)(int)>(Symbol("stub_engine_clear_answer"))(ordinal);
}

void RecordingEngine::ResetAnswers() {
  reinterpret_cast<void (*)()>(Symbol("stub_engine_reset"))();
}

void RecordingEngine::ClearCalls() {
  reinterpret_cast<void (*)()>(Symbol("stub_engine_clear_calls"))();
}

int RecordingEngine::CallCount(int ordinal) const {
  return reinterpret_cast<int (*)(int)>(Symbol("stub_engine_call_count"))(
      ordinal);
}

int RecordingEngine::TotalCalls() const {
  return reinterpret_cast<int (*)()>(Symbol("stub_engine_total_calls"))();
}

// Asks for the number of arguments first and then fetches them one by one. Calls count from 0, and
// a negative count means there is no such call. The length comes back separately, so arguments
// with NUL bytes are copied whole.
std::vector<std::optional<std::string>> RecordingEngine::Args(int ordinal,
                                                              int call) const {
  auto count =
      reinterpret_cast<int (*)(int, int)>(Symbol("stub_engine_arg_count"));
  auto arg = reinterpret_cast<const char* (*)(int, int, int, size_t*)>(
      Symbol("stub_engine_arg"));
  std::vector<std::optional<std::string>> args;
  int n = count(ordinal, call);
  if (n < 0) {
    ADD_FAILURE() << "ordinal " << ordinal << " has no call " << call;
    return args;
  }
  for (int i = 0; i < n; ++i) {
    size_t length = 0;
    const char* bytes = arg(ordinal, call, i, &length);
    // Keeps a null argument apart from an empty one: null becomes nullopt, while a non-null
    // pointer with length 0 becomes an empty string.
    args.push_back(bytes != nullptr
                       ? std::optional<std::string>(std::string(bytes, length))
                       : std::nullopt);
  }
  return args;
}

// After three calls this reads call 2. A missing call, a missing argument or a null one is
// recorded as a failure and yields an empty string, so the caller can compare the result directly.
std::string RecordingEngine::LastArg(int ordinal, int arg) const {
  int calls = CallCount(ordinal);
  if (calls == 0) {
    ADD_FAILURE() << "ordinal " << ordinal << " was not called";
    return {};
  }
  auto args = Args(ordinal, calls - 1);
  if (arg >= static_cast<int>(args.size()) || !args[arg].has_value()) {
    ADD_FAILURE() << "ordinal " << ordinal << " has no argument " << arg;
    return {};
  }
  return *args[arg];
}

// ---- RecordingDialog ----

void RecordingDialog::Attach(void* handle) { handle_ = handle; }

void* RecordingDialog::Symbol(const char* name) const {
  void* symbol = ModuleSymbol(handle_, name);
  if (symbol == nullptr) {
    ADD_FAILURE() << "the recording Dialog has no " << name;
  }
  return symbol;
}

void RecordingDialog::SetChoice(const char* certID) {
  reinterpret_cast<void (*)(const char*)>(Symbol("stub_dialog_set_choice"))(
      certID);
}

int RecordingDialog::SelectCount() const {
  return reinterpret_cast<int (*)()>(Symbol("stub_dialog_select_count"))();
}

// A std::string is made straight from each pointer, so both must be non-null, unlike in
// RecordingEngine::Args.
std::vector<std::string> RecordingDialog::SelectArgs(int call) const {
  auto arg = reinterpret_cast<const char* (*)(int, int)>(
      Symbol("stub_dialog_select_arg"));
  return {arg(call, 0), arg(call, 1)};
}

int RecordingDialog::Registrations() const {
  return reinterpret_cast<int (*)()>(Symbol("stub_dialog_registrations"))();
}

void* RecordingDialog::Callback(int n) const {
  return reinterpret_cast<void* (*)(int)>(Symbol("stub_dialog_callback"))(n);
}

void RecordingDialog::Reset() {
  reinterpret_cast<void (*)()>(Symbol("stub_dialog_reset"))();
}

// ---- LibraryTest ----

void LibraryTest::SetUp() {
  folder = MakeTemporaryFolder("wendrel-test");
  ASSERT_FALSE(folder.empty());
  libraryPath = folder + kLibraryFileName;
  CopyFile(WENDREL_LIBRARY, libraryPath);
  Layout chosen = layout();
  // The test opens the companions first: the library's dlopen of the same
  // files then gives it these very objects, whose controls the test holds.
  if (const char* file = EngineFile(chosen.engine)) {
    CopyFile(file, folder + "QorModule64.dll");
    engineHandle_ = OpenCompanion(folder + "QorModule64.dll");
    engine.Attach(engineHandle_);
  }
  if (const char* file = DialogFile(chosen.dialog)) {
    CopyFile(file, folder + "TavloDialog64.dll");
    dialogHandle_ = OpenCompanion(folder + "TavloDialog64.dll");
    dialog.Attach(dialogHandle_);
  }
  OpenLibrary();
}

// Fills every pointer in api, so it must run again after each unload. On failure only this
// function returns, with library_ left null.
void LibraryTest::OpenLibrary() {
  std::string error;
  library_ = OpenModule(libraryPath, &error);
  ASSERT_NE(library_, nullptr) << error;
  // Every export is resolved; whether all 41 exist is the symbol-table
  // test's business.
#define WENDREL_RESOLVE(name) \
  api.name = reinterpret_cast<decltype(api.name)>(ModuleSymbol(library_, #name));
  WENDREL_EXPORTS(WENDREL_RESOLVE)
#undef WENDREL_RESOLVE
}

// Destroy runs while the code is still mapped. With library_ null both steps are skipped, so
// TearDown can follow an UnloadLibrary or a failed open.
void LibraryTest::CloseLibrary() {
  if (library_ != nullptr) {
    api.Destroy();
    CloseModule(library_);
    library_ = nullptr;
  }
  // The old pointers lead into the unloaded copy, so they are reset to null.
  api = LibraryApi{};
}

// The companions stay open through the test's own handles, so engine and dialog remain usable
// across the reload.
void LibraryTest::ReloadLibrary() {
  CloseLibrary();
  OpenLibrary();
}

void LibraryTest::TearDown() {
  CloseLibrary();
  if (dialogHandle_ != nullptr) {
    CloseModule(dialogHandle_);
  }
  if (engineHandle_ != nullptr) {
    CloseModule(engineHandle_);
  }
  // The error_code overload keeps a failed removal from throwing out of TearDown.
  std::error_code ignored;
  fs::remove_all(FsPath(folder), ignored);
}

std::string LibraryTest::CaptureStdout(const std::function<void()>& fn) {
  return CaptureStandardOutput(fn);
}

void LibraryTest::LoadStubCert() {
  char* id = api.LoadUserKeyCert("CERT", "KEY", "", "", "password");
  ASSERT_NE(id, nullptr) << "code " << api.GetLastErrorCode();
  EXPECT_STREQ(id, "stub-cert-id");
  api.MEMFree(id);
}

std::string LibraryTest::LastMessage() { return Take(api.GetLastErrorMsg()); }

void LibraryTest::ExpectCode(int32_t expected) {
  // The code is read before LastMessage calls further exports. The streamed part runs only on a
  // mismatch.
  int32_t code = api.GetLastErrorCode();
  EXPECT_EQ(code, expected) << "last error message (EUC-KR): " << LastMessage();
}

// Copies the text before the release, so the result does not depend on the buffer. The buffer must
// not be used afterwards.
std::string LibraryTest::Take(char* buffer) {
  std::string text = buffer != nullptr ? buffer : "";
  api.MEMFree(buffer);
  return text;
}

void InitializedLibraryTest::SetUp() {
  LibraryTest::SetUp();
  // An ASSERT in the base SetUp leaves only that function. Without this test, Initialize could be
  // called through a null pointer.
  if (HasFatalFailure()) {
    return;
  }
  ASSERT_EQ(api.Initialize(), 0u) << "code " << api.GetLastErrorCode();
}

// Text that cannot be converted is recorded as a failure, and whatever the conversion left in out
// is returned.
std::string EucKr(const std::string& utf8) {
  std::string out;
  if (!Utf8ToEucKr(utf8, &out)) {
    ADD_FAILURE() << "not EUC-KR text: " << utf8;
  }
  return out;
}

}  // namespace wendrel::testing
