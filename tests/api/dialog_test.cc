// Loading the user's certificate through the selection dialog.
#include <fstream>
#include <string>
#include <vector>

#include "support/library_fixture.h"

namespace wendrel::testing {
namespace {

// Checks that LoadUserKeyCertDlg hands the policy values to the dialog, installs the chosen
// certificate and reports failures by code. The stub dialog and the stub Engine record their
// arguments, so a test calls the export and then reads those records. Loaded policy values and the
// current certificate outlast a single call; the tests change one of them and look at what the
// next dialog load sees or leaves behind. The last two fixtures cover a missing dialog library and
// a library not yet initialized.
class DialogTest : public InitializedLibraryTest {
 protected:
  // Points the policy configuration at a file of this content and loads it.
  void LoadPolicy(const std::string& content) {
    // A null file name selects the default, policy.ini in the given folder.
    std::string path = Take(api.SetPolicyPath(folder.c_str(), nullptr));
    ASSERT_EQ(path, folder + "policy.ini");
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // LoadPolicyFile reads it.
    std::ofstream(path, std::ios::binary) << content;
    ASSERT_EQ(api.LoadPolicyFile(), 0u) << "code " << api.GetLastErrorCode();
  }
};

TEST_F(DialogTest, TheChosenCertificateIsInstalled) {
  // Drops what the set-up recorded, so that call 0 of ordinal 12 below belongs to the dialog load.
  engine.ClearCalls();
  EXPECT_EQ(Take(api.LoadUserKeyCertDlg()), "stub-dialog-id");
  ExpectCode(0);
  // Without a policy file the dialog gets an empty identifier and an
  // empty allowExpired text.
  ASSERT_EQ(dialog.SelectCount(), 1);
  EXPECT_EQ(dialog.SelectArgs(0), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(engine.Args(12, 0), (std::vector<std::optional<std::string>>{
                                    "SignCert", "stub-dialog-id", "1"}));
  EXPECT_EQ(Take(api.GetLoadedCertID()), "stub-dialog-id");
  EXPECT_EQ(Take(api.GetCertSerialNumber()), "4660");
}

TEST_F(DialogTest, AllowExpiredComesFromThePolicyFile) {
  for (const char* value : {"N", "y"}) {
    SCOPED_TRACE(value);
    LoadPolicy(std::string("[CERTIFICATE]\nanyView=Y\nallowExpired=") + value +
               "\n");
    // Selections add up over the passes, so the new one sits at index before: 0 for "N", 1 for
    // "y".
    int before = dialog.SelectCount();
    EXPECT_EQ(Take(api.LoadUserKeyCertDlg()), "stub-dialog-id");
    ASSERT_EQ(dialog.SelectCount(), before + 1);
    // The text goes on in the case it was written; "y" does not become "Y".
    EXPECT_EQ(dialog.SelectArgs(before)[1], value);
  }
}

TEST_F(DialogTest, DestroyForgetsThePolicyValues) {
  LoadPolicy("[CERTIFICATE]\nanyView=Y\nallowExpired=N\n");
  // The policy file is not loaded again after this, so the empty text below also shows that
  // Initialize does not load it.
  api.Destroy();
  ASSERT_EQ(api.Initialize(), 0u);
  EXPECT_EQ(Take(api.LoadUserKeyCertDlg()), "stub-dialog-id");
  ASSERT_EQ(dialog.SelectCount(), 1);
  EXPECT_EQ(dialog.SelectArgs(0)[1], "");
}

TEST_F(DialogTest, CancelLeavesThePreviousCertificate) {
  LoadStubCert();
  // A null choice acts as the user's cancel; the failure must not touch the certificate loaded
  // before.
  dialog.SetChoice(nullptr);
  std::string out =
      CaptureStdout([&] { EXPECT_EQ(api.LoadUserKeyCertDlg(), nullptr); });
  ExpectCode(2001);
  EXPECT_EQ(out,
            "LoadUserKeyCertDlg : {\"ERROR_CODE\" : \"357236736\","
            "\"ERROR_MESSAGE\" : \"" +
                EucKr("인증서 선택이 취소 되었습니다.") + "\"}\n");
  EXPECT_EQ(Take(api.GetLoadedCertID()), "stub-cert-id");
}

TEST_F(DialogTest, AnEmptyChoiceIsAFailedSelection) {
  LoadStubCert();
  dialog.SetChoice("");
  CaptureStdout([&] { EXPECT_EQ(api.LoadUserKeyCertDlg(), nullptr); });
  ExpectCode(2001);
  EXPECT_EQ(Take(api.GetLoadedCertID()), "stub-cert-id");
}

TEST_F(DialogTest, InformationFailuresAfterTheChoice) {
  struct Case {
    const char* name;
    const char* answer;  // of ordinal 12
    int32_t code;
  };
  const Case kCases[] = {
      {"no information", nullptr, 2002},
      {"an error answer", "{\"ERROR_CODE\":\"1\",\"ERROR_MESSAGE\":\"x\"}",
       2003},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    engine.ResetAnswers();
    engine.SetAnswer(12, c.answer);
    // Ordinal 67 supplies the error text when an entry answers null. With both null the first case
    // has no answer at all, 2002, while an answer that holds an error gives 2003.
    engine.SetAnswer(67, nullptr);
    EXPECT_EQ(api.LoadUserKeyCertDlg(), nullptr);
    ExpectCode(c.code);
  }
}

class DialogWithoutManagerTest : public LibraryTest {
 protected:
  Layout layout() const override {
    return {EngineVariant::kFull, DialogVariant::kMissing};
  }
};

TEST_F(DialogWithoutManagerTest, BridgeWithoutManagerGives1070) {
  CaptureStdout([&] { EXPECT_EQ(api.Initialize(), 1021u); });
  // The failed Initialize still left a bridge, hence 1070 here and not the 1001 of a library never
  // initialized.
  EXPECT_EQ(api.LoadUserKeyCertDlg(), nullptr);
  ExpectCode(1070);
}

using DialogBeforeInitializeTest = LibraryTest;

TEST_F(DialogBeforeInitializeTest, NoBridgeGives1001) {
  EXPECT_EQ(api.LoadUserKeyCertDlg(), nullptr);
  ExpectCode(1001);
  EXPECT_EQ(dialog.SelectCount(), 0);
}

}  // namespace
}  // namespace wendrel::testing
