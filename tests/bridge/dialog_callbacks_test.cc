// The four callbacks the Dialog library receives, called as it would.
#include <cstdlib>

#include "support/library_fixture.h"
#include "support/test_platform.h"

namespace wendrel::testing {
namespace {

using Callback1 = const char* (*)(const char*, const char*);
using Callback2 = char* (*)(const char*, const char*, const char*);
using Callback3 = char* (*)(const char*);

class DialogCallbackTest : public InitializedLibraryTest {};

TEST_F(DialogCallbackTest, ForwardArgumentsUnchangedAndReturnCopies) {
  ASSERT_EQ(dialog.Registrations(), 1);
  auto cb1 = reinterpret_cast<Callback1>(dialog.Callback(1));
  auto cb2 = reinterpret_cast<Callback2>(dialog.Callback(2));
  auto cb3 = reinterpret_cast<Callback3>(dialog.Callback(3));
  auto cb4 = reinterpret_cast<Callback3>(dialog.Callback(4));
  ASSERT_TRUE(cb1 && cb2 && cb3 && cb4);
  ASSERT_EQ(api.SetCharset("UTF-8", "UTF-8"), 0u);  // callbacks never convert

  const char* listed = cb1("/home/u/NPKI", "\xea\xb0\x80");
  EXPECT_STREQ(listed, "{\"certificates\":[]}");
  EXPECT_EQ(engine.Args(8, 0), (std::vector<std::optional<std::string>>{
                                   "/home/u/NPKI", "\xea\xb0\x80"}));

  EXPECT_EQ(Take(cb2("c.der", "k.key", "pw")), "stub-cert-9");
  EXPECT_EQ(engine.Args(9, 0),
            (std::vector<std::optional<std::string>>{"c.der", "k.key", "pw"}));
  // A failed load is null, never the Engine's reason: a Dialog takes any
  // answer for a loaded key, so an error answer would pass a wrong password.
  engine.SetAnswer(9, "");
  EXPECT_EQ(cb2("c", "k", "p"), nullptr);
  engine.SetAnswer(9, nullptr);
  EXPECT_EQ(cb2("c", "k", "p"), nullptr);

  EXPECT_EQ(Take(cb3("id")), "{\"releaseCert\":\"true\"}");
  EXPECT_EQ(Take(cb4("N")), "{\"allowExpiredCert\":\"Y\"}");
  EXPECT_EQ(engine.LastArg(204, 0), "N");
  // A null answer is replaced by the Engine's last-error answer.
  engine.SetAnswer(11, nullptr);
  engine.SetAnswer(204, nullptr);
  EXPECT_EQ(Take(cb3("id")),
            "{\"ERROR_CODE\":\"12345\",\"ERROR_MESSAGE\":\"stub failure\"}");
  EXPECT_EQ(Take(cb4("Y")),
            "{\"ERROR_CODE\":\"12345\",\"ERROR_MESSAGE\":\"stub failure\"}");
}

TEST_F(DialogCallbackTest, MemFreeIsFoundThroughTheCallbacksLibrary) {
  // What the Dialog does to release callback results when the application
  // loaded the library with its symbols kept local: the module of the
  // callback (dladdr, GetModuleHandleExW), then its MEMFree in the module
  // already loaded (dlopen with RTLD_NOLOAD, GetModuleHandleW).
  std::string module = ModulePathOf(dialog.Callback(2));
  EXPECT_EQ(module, libraryPath);
  EXPECT_EQ(LoadedModuleSymbol(module, "MEMFree"),
            reinterpret_cast<void*>(api.MEMFree));
}

TEST_F(DialogCallbackTest, EveryInitializeRegistersAgain) {
  ASSERT_EQ(api.Initialize(), 0u);
  EXPECT_EQ(dialog.Registrations(), 2);
}

class LoaderTest : public LibraryTest {};

// The library at the path, initialised with a certificate loaded (already
// so in a fork()ed child), then the end of the process without Destroy:
// the system finalises the library and its companions in its own order.
int ExitWhileInitialised(const std::string& libraryPath) {
  void* library = OpenModule(libraryPath, nullptr);
  auto initialize =
      reinterpret_cast<uint32_t (*)()>(ModuleSymbol(library, "Initialize"));
  auto load = reinterpret_cast<char* (*)(const char*, const char*, const char*,
                                         const char*, const char*)>(
      ModuleSymbol(library, "LoadUserKeyCert"));
  auto memFree =
      reinterpret_cast<void (*)(void*)>(ModuleSymbol(library, "MEMFree"));
  if (initialize == nullptr || load == nullptr || memFree == nullptr ||
      initialize() != 0) {
    return 3;
  }
  char* id = load("CERT", "KEY", "", "", "password");
  if (id == nullptr) {
    return 4;
  }
  memFree(id);
  std::exit(0);
}

[[maybe_unused]] const bool kExitWhileInitialised =
    RegisterChildBody("exit-while-initialised", &ExitWhileInitialised);

TEST_F(LoaderTest, ProcessExitWhileInitialisedDoesNotCrash) {
  ASSERT_EQ(api.Initialize(), 0u);
  LoadStubCert();
  EXPECT_EQ(RunChild("exit-while-initialised", libraryPath), 0);
}

class LoaderWithout67Test : public LibraryTest {
  Layout layout() const override { return {EngineVariant::kWithout67}; }
};

TEST_F(LoaderWithout67Test, AnEngineWithoutLastErrorStillLoads) {
  EXPECT_EQ(api.Initialize(), 0u);
  LoadStubCert();
  engine.SetAnswer(38, nullptr);
  std::string out = CaptureStdout(
      [&] { EXPECT_EQ(api.GenerateDigitalSignature("SHA256", "t"), nullptr); });
  EXPECT_EQ(out,
            "GenerateDigitalSignature : {\"ERROR_CODE\" : \"00000000\","
            "\"ERROR_MESSAGE\" : \"QorModule - Get a handle to the DLL "
            "module.., Fail.\"}\n");
}

class LoaderWithout3Test : public LibraryTest {
  Layout layout() const override { return {EngineVariant::kWithout3}; }
};

TEST_F(LoaderWithout3Test, CharsetWorksWithoutTheLocaleEntry) {
  EXPECT_EQ(api.Initialize(), 0u);
  EXPECT_EQ(api.SetCharset("Utf-8", "EUC-kr"), 0u);
  ExpectCode(0);
}

}  // namespace
}  // namespace wendrel::testing
