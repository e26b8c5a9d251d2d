// A revocation list kept in memory between validations is used only while
// it is current and its cached file unchanged: once it expires, or the file
// is replaced, validation goes back to the file or the URL. A kept list's
// signature is checked once, when it is first used; every revocation is
// still found on the later calls, and a list that is replaced by an expired
// or a badly signed one is not used.
#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "pki_builder.h"
#include "validation/validate.h"
#include "validation/validate_errors.h"
#include "validation/validate_files.h"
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
  const auto expires =
      std::chrono::steady_clock::now() + std::chrono::seconds(kListLife + 1);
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

// A certificate revoked by an unchanged kept list is revoked on every call,
// the first one (lists fetched) and the later ones (lists kept).
TEST(ValidationKeptListsTest, KeptListsStillRevoke) {
  struct Case {
    const char* name;
    std::function<void(Scenario&)> change;
  };
  const Case kCases[] = {
      {"leaf revoked", [](Scenario& s) { s.leafRevoked = true; }},
      {"intermediate revoked",
       [](Scenario& s) { s.intermediateRevoked = true; }},
      {"leaf revoked by the root itself",
       [](Scenario& s) {
         s.intermediate = false;
         s.leafRevoked = true;
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TestPki pki;
    Scenario scenario{c.name, kCertRevoked};
    c.change(scenario);
    Cert leaf = Build(scenario, pki);
    for (int call = 0; call < 3; ++call) {
      const ValidationOutcome outcome = Validate(leaf.get());
      EXPECT_EQ(outcome.code, kCertRevoked) << call << ": " << outcome.message;
    }
  }
}

Cert ReadCert(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string der((std::istreambuf_iterator<char>(in)),
                        std::istreambuf_iterator<char>());
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  return Cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

// After calls that kept the lists, a cached list is replaced (and the URL
// serves the same list, so that fetching it again cannot help): the new
// list is judged in full, whatever was checked of the old one.
TEST(ValidationKeptListsTest, AReplacedKeptListIsJudgedAgain) {
  struct Case {
    const char* name;
    const char* list;  // the file's name on the server
    uint32_t expected;
    const char* reason;
  };
  const Case kCases[] = {
      {"issuer's list expired", "issuer.crl", kCrlOutsideValidity,
       "no current revocation list"},
      {"issuer's list signed by another key", "issuer.crl", kNotSupported,
       "no revocation list signed by"},
      {"root's list revoking the intermediate", "root.crl", kCertRevoked, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TestPki pki;
    Cert leaf = Build(Scenario{"valid", 0}, pki);
    ASSERT_EQ(Validate(leaf.get()).code, 0u);
    const std::string log = pki.ServerLog();
    ASSERT_EQ(Validate(leaf.get()).code, 0u);
    ASSERT_EQ(pki.ServerLog(), log);  // the lists were kept

    Cert root =
        tsatest::IssueCert({"Test Root CA", true, -kDay, 3650 * kDay, {}, {}},
                           RootKey(), nullptr, RootKey());
    Cert intermediate = tsatest::IssueCert(
        {"Test Intermediate CA", true, -kDay, 1825 * kDay, {}, {}},
        IntermediateKey(), root.get(), RootKey());
    tsatest::Crl list;
    if (c.expected == kCertRevoked) {
      Cert served = ReadCert(pki.served_ + "/issuer.cer");
      ASSERT_NE(served.get(), nullptr);
      list = tsatest::IssueCrl({-3600, 7 * kDay, {served.get()}}, root.get(),
                               RootKey());
    } else if (c.expected == kCrlOutsideValidity) {
      list = tsatest::IssueCrl({-10 * kDay, -kDay, {}}, intermediate.get(),
                               IntermediateKey());
    } else {
      list = tsatest::IssueCrl({-3600, 7 * kDay, {}}, intermediate.get(),
                               RogueKey());
    }
    const std::string der = tsatest::Der(list.get());
    pki.Publish(c.list, der);
    const std::string cached =
        pki.cache_ + "/" + CacheFileName(pki.Url(c.list), ".crl");
    tsatest::WriteFile(cached + ".new", der);
    ASSERT_EQ(std::rename((cached + ".new").c_str(), cached.c_str()), 0);

    const ValidationOutcome outcome = Validate(leaf.get());
    EXPECT_EQ(outcome.code, c.expected) << outcome.message;
    EXPECT_NE(outcome.message.find(c.reason), std::string::npos)
        << outcome.message;
  }
}

}  // namespace
