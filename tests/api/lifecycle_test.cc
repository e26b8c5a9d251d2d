// Process attach and detach, Initialize and Destroy, as a caller sees them.
#include "support/library_fixture.h"
#include "support/test_platform.h"

namespace wendrel::testing {
namespace {

using LifecycleTest = LibraryTest;

TEST_F(LifecycleTest, FreshLoadReportsSuccessWithoutInitialize) {
  EXPECT_EQ(api.GetLastErrorCode(), 0);
  EXPECT_EQ(LastMessage(), EucKr("성공"));
}

TEST_F(LifecycleTest, InitializeLoadsBothCompanionsAndRegistersCallbacks) {
  EXPECT_EQ(api.Initialize(), 0u);
  ExpectCode(0);
  EXPECT_EQ(dialog.Registrations(), 1);
  // The environment request of Initialize reached the Engine's ordinal 3.
  ASSERT_EQ(engine.CallCount(3), 1);
  auto args = engine.Args(3, 0);
  ASSERT_EQ(args.size(), 11u);
  EXPECT_EQ(args[0], "LOCALE");
  for (int i = 1; i <= 9; ++i) {
    EXPECT_EQ(args[i], "") << i;
  }
  EXPECT_EQ(args[10], "KR");
}

TEST_F(LifecycleTest, RepeatedInitializeKeepsCertificateAndResetsCharset) {
  ASSERT_EQ(api.Initialize(), 0u);
  LoadStubCert();
  ASSERT_EQ(api.SetCharset("UTF-8", "UTF-8"), 0u);
  engine.ClearCalls();
  EXPECT_EQ(api.Initialize(), 0u);
  // Still loaded, and no second load of the companions.
  EXPECT_EQ(Take(api.GetLoadedCertID()), "stub-cert-id");
  EXPECT_EQ(dialog.Registrations(), 2);
  // Back to EUC-KR: a UTF-8 text reaches the Engine unconverted.
  Take(api.GenerateDigitalSignature("SHA256", "\xea\xb0\x80"));
  EXPECT_EQ(engine.LastArg(38, 1), "\xea\xb0\x80");
}

TEST_F(LifecycleTest, DestroyWithoutInitializeAndTwiceLeavesSuccess) {
  api.Destroy();
  api.Destroy();
  ExpectCode(0);
  ASSERT_EQ(api.Initialize(), 0u);
  api.Destroy();
  api.Destroy();
  ExpectCode(0);
}

TEST_F(LifecycleTest, DestroyReleasesTheLoadedCertificateInTheEngine) {
  ASSERT_EQ(api.Initialize(), 0u);
  LoadStubCert();
  api.Destroy();
  ASSERT_EQ(engine.CallCount(4), 1);
  EXPECT_EQ(engine.LastArg(4, 0), "stub-cert-id");
}

TEST_F(LifecycleTest, InitializeAfterDestroyStartsFresh) {
  ASSERT_EQ(api.Initialize(), 0u);
  LoadStubCert();
  api.Destroy();
  ASSERT_EQ(api.Initialize(), 0u);
  EXPECT_EQ(api.GetLoadedCertID(), nullptr);
  ExpectCode(1070);
}

TEST_F(LifecycleTest, LastDlcloseReallyUnloadsTheLibrary) {
  ASSERT_EQ(api.Initialize(), 0u);
  LoadStubCert();
  ASSERT_TRUE(IsModuleLoaded(libraryPath));
  UnloadLibrary();
  // Asked without loading it: dlopen(RTLD_NOLOAD), GetModuleHandleW.
  EXPECT_FALSE(IsModuleLoaded(libraryPath));
  LoadLibraryAgain();
  // After a reload the registry is new and nothing is initialised.
  EXPECT_EQ(api.GetLastErrorCode(), 0);
  EXPECT_EQ(api.GetLoadedCertID(), nullptr);
  ExpectCode(1003);
}

TEST_F(LifecycleTest, ManyLoadCycles) {
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(api.Initialize(), 0u);
    LoadStubCert();
    ReloadLibrary();
  }
}

class MissingEngineTest : public LibraryTest {
  Layout layout() const override { return {EngineVariant::kMissing}; }
};

// The number is errno on Linux (ENOENT) and GetLastError() on Windows
// (ERROR_MOD_NOT_FOUND).
const char* const kMissingModule = kWindowsBuild ? "126" : "2";

TEST_F(MissingEngineTest, InitializeReports1020AndOneLoaderLine) {
  std::string out = CaptureStdout([&] { EXPECT_EQ(api.Initialize(), 1020u); });
  EXPECT_EQ(out, "Failed to LoadLibraryEx (" + folder +
                     "QorModule64.dll). GetLastError(" + kMissingModule +
                     ")\n");
  ExpectCode(1020);
  // The bridge exists without an Engine.
  EXPECT_EQ(api.SetCharset("UTF-8", "UTF-8"), 1010u);
  EXPECT_EQ(LastMessage(), EucKr("Pyx 초기화에 실패하였습니다."));
  EXPECT_EQ(api.GetCertUserSign(), nullptr);
  ExpectCode(1003);
}

class MissingDialogTest : public LibraryTest {
  Layout layout() const override {
    return {EngineVariant::kFull, DialogVariant::kMissing};
  }
};

TEST_F(MissingDialogTest, InitializeReports1021AndKeepsTheEngine) {
  std::string out = CaptureStdout([&] { EXPECT_EQ(api.Initialize(), 1021u); });
  const std::string kLine = "Failed to LoadLibraryEx (" + folder +
                            "TavloDialog64.dll). GetLastError(" +
                            kMissingModule + ")\n";
  EXPECT_EQ(out, kLine);
  // A second Initialize tries only the Dialog library again.
  out = CaptureStdout([&] { EXPECT_EQ(api.Initialize(), 1021u); });
  EXPECT_EQ(out, kLine);
  // Steps after the loading have not run: no certificate manager.
  EXPECT_EQ(api.GetLoadedCertID(), nullptr);
  ExpectCode(1003);
}

class DialogWithoutCallbacksTest : public LibraryTest {
  Layout layout() const override {
    return {EngineVariant::kFull, DialogVariant::kWithout3};
  }
};

TEST_F(DialogWithoutCallbacksTest, InitializeSkipsTheRegistration) {
  EXPECT_EQ(api.Initialize(), 0u);
  ExpectCode(0);
  EXPECT_EQ(dialog.Registrations(), 0);
  // Only the registration was skipped: the steps before it have run, so the
  // certificate manager exists and a certificate loads and signs.
  EXPECT_EQ(api.GetLoadedCertID(), nullptr);
  ExpectCode(1070);
  LoadStubCert();
  char* signature = api.GenerateDigitalSignature("SHA256", "t");
  EXPECT_NE(signature, nullptr);
  api.MEMFree(signature);
  ExpectCode(0);
}

}  // namespace
}  // namespace wendrel::testing
