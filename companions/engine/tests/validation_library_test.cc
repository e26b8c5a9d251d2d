// ValidateCertificate of the library with this Engine beside it: every
// validation scenario ends in the library code that names its cause.
#include <gtest/gtest.h>

#include "pki_builder.h"
#include "validation/validate_errors.h"
#include "validation_scenarios.h"
#include "wendrelPyx.h"

namespace {

using namespace qortest;
using namespace qor::pkix;

// How the library reads the Engine's validation numbers.
int32_t LibraryCode(uint32_t engineNumber) {
  switch (engineNumber) {
    case 0:
      return 0;
    case kIssuerNotFetched:
      return 1402;
    case kCrlOutsideValidity:
      return 1403;
    case kCrlFolderNotCreated:
      return 1404;
    case kCrlNotStored:
      return 1405;
    case kCertRevoked:
      return 1406;
    case kNotSupported:
      return 1407;
    case kCertExpired:
      return 1408;
    default:
      return 1401;
  }
}

TEST(ValidationLibraryTest, ValidateCertificateNamesEachCause) {
  for (const Scenario& s : Scenarios()) {
    SCOPED_TRACE(s.name);
    TestPki pki;
    tsatest::Cert leaf = Build(s, pki);
    ASSERT_EQ(Initialize(), 0u);
    // Expired certificates must load to be judged.
    MEMFree(AllowExpiredCert("Y"));
    // The library wants a password; the unencrypted key ignores it.
    char* id =
        LoadUserKeyCert(tsatest::Base64(tsatest::Der(leaf.get())).c_str(),
                        tsatest::Base64(tsatest::Pkcs8Der(UserKey())).c_str(),
                        "", "", "unused");
    ASSERT_NE(id, nullptr) << GetLastErrorCode();
    MEMFree(id);
    const int32_t code = ValidateCertificate();
    EXPECT_EQ(code, LibraryCode(s.expected));
    EXPECT_EQ(GetLastErrorCode(), code);
    UnloadUserKeyCert();
    Destroy();
  }
}

TEST(ValidationLibraryTest, NoLoadedCertificateAsksTheEngineNothing) {
  TestPki pki;
  ASSERT_EQ(Initialize(), 0u);
  EXPECT_EQ(ValidateCertificate(), 1070);
  Destroy();
  EXPECT_EQ(pki.files_->Stop(), 0);
  EXPECT_EQ(pki.ServerLog(), "");
}

}  // namespace
