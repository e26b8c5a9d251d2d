// A revocation list kept in memory between validations is used only while
// it is current and its cached file unchanged: once it expires, or the file
// is replaced, validation goes back to the file or the URL.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "pki_builder.h"
#include "validate.h"
#include "validate_errors.h"
#include "validate_files.h"
#include "validation_scenarios.h"

namespace {

using namespace qor::pkix;
using namespace qortest;
using tsatest::Cert;
using tsatest::kDay;

ValidationOutcome Validate(X509* cert) {
  return ValidateCertChain(cert, ValidationSettingsFromEnvironment());
}

TEST(ValidationKeptListsTest, AnExpiredKeptListIsNotUsed) {
  TestPki pki;
  Scenario scenario{"valid", 0};
  // Long enough for the two validations below to end well before the list
  // does, on a slow or busy machine too.
  constexpr long kListLife = 5;
  scenario.crlNextUpdate = kListLife;
  Cert leaf = Build(scenario, pki);
  const auto expires = std::chrono::steady_clock::now() +
                       std::chrono::seconds(kListLife + 1);
  ASSERT_EQ(Validate(leaf.get()).code, 0u);
  // Kept: the server is not asked again while the list is current.
  const std::string log = pki.ServerLog();
  ASSERT_EQ(Validate(leaf.get()).code, 0u);
  EXPECT_EQ(pki.ServerLog(), log);

  std::this_thread::sleep_until(expires);
  const ValidationOutcome late = Validate(leaf.get());
  EXPECT_EQ(late.code, kCrlOutsideValidity) << late.message;
  // The URL was asked for a newer list (it has none).
  EXPECT_EQ(pki.ServerLog(), log + "GET /issuer.crl 200\n");
}

TEST(ValidationKeptListsTest, AReplacedCachedListIsReadAgain) {
  TestPki pki;
  Cert leaf = Build(Scenario{"valid", 0}, pki);
  ASSERT_EQ(Validate(leaf.get()).code, 0u);
  ASSERT_EQ(Validate(leaf.get()).code, 0u);
  ASSERT_EQ(pki.files_->Stop(), 0);

  // The same issuer's name and key, now revoking the leaf; written as the
  // Engine stores a list, under a new file renamed over the old one.
  Cert intermediate = tsatest::IssueCert(
      {"Test Intermediate CA", true, -kDay, 1825 * kDay, {}, {}},
      IntermediateKey(), nullptr, RootKey());
  tsatest::Crl revoking = tsatest::IssueCrl(
      {-3600, 7 * kDay, {leaf.get()}}, intermediate.get(), IntermediateKey());
  const std::string cached =
      pki.cache_ + "/" + CacheFileName(pki.Url("issuer.crl"), ".crl");
  tsatest::WriteFile(cached + ".new", tsatest::Der(revoking.get()));
  ASSERT_EQ(std::rename((cached + ".new").c_str(), cached.c_str()), 0);

  const ValidationOutcome outcome = Validate(leaf.get());
  EXPECT_EQ(outcome.code, kCertRevoked) << outcome.message;
}

}  // namespace
