// Certificate validation end to end: certificate chains, revocation lists
// and issuer certificates published over loopback HTTP by tsa-server, checked
// by the validation code directly and through Engine ordinal 82.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <memory>

#include "pki_builder.h"
#include "validate.h"
#include "validate_errors.h"
#include "validate_files.h"
#include "validation_scenarios.h"
#ifdef QOR_ENGINE_PATH
#include "engine_module.h"
#endif

namespace {

using namespace qor::pkix;
using tsatest::Cert;
using tsatest::CertPlan;
using tsatest::CrlPlan;
using tsatest::kDay;
using namespace qortest;

// Validation of one certificate by one route.
using Validate = std::function<ValidationOutcome(X509* cert, EVP_PKEY* key)>;

ValidationOutcome ValidateDirectly(X509* cert, EVP_PKEY*) {
  return ValidateCertChain(cert, ValidationSettingsFromEnvironment());
}

#ifdef QOR_ENGINE_PATH
ValidationOutcome ValidateThroughEngine(X509* cert, EVP_PKEY* key) {
  std::string error;
  tsatest::EngineModule* engine = tsatest::EngineModule::Get(&error);
  if (engine == nullptr) {
    return {0xFFFFFFFF, "Engine not loaded: " + error};
  }
  engine->AllowExpired(true);  // expired certificates must load to be judged
  const std::string id =
      engine->Load(tsatest::Der(cert), tsatest::Pkcs8Der(key), &error);
  if (id.empty()) {
    return {0xFFFFFFFF, "ordinal 207 failed: " + error};
  }
  const tsatest::EngineAnswer answer = engine->Validate(id);
  engine->Release(id);
  if (answer.Member("validateCert") == "true") {
    return {0, answer.text};
  }
  return {answer.ErrorCode(), answer.text};
}
#endif

struct Route {
  const char* name;
  Validate validate;
};

void PrintTo(const Route& route, std::ostream* out) { *out << route.name; }

std::vector<Route> Routes() {
  std::vector<Route> routes = {{"direct", ValidateDirectly}};
#ifdef QOR_ENGINE_PATH
  routes.push_back({"engine", ValidateThroughEngine});
#endif
  return routes;
}

class ValidationChainTest : public ::testing::TestWithParam<Route> {};

TEST_P(ValidationChainTest, EachOutcomeHasItsNumber) {
  for (const Scenario& s : Scenarios()) {
    SCOPED_TRACE(s.name);
    TestPki pki;
    Cert leaf = Build(s, pki);
    const ValidationOutcome outcome =
        GetParam().validate(leaf.get(), UserKey());
    EXPECT_EQ(outcome.code, s.expected)
        << std::hex << "0x" << outcome.code << " " << outcome.message;
  }
}

TEST_P(ValidationChainTest, FetchesOnlyTheUrlsTheCertificatesName) {
  TestPki pki;
  Cert leaf = Build(Scenario{"valid", 0}, pki);
  const ValidationOutcome outcome = GetParam().validate(leaf.get(), UserKey());
  ASSERT_EQ(outcome.code, 0u) << outcome.message;
  EXPECT_EQ(pki.files_->Stop(), 0);
  // The root is trusted, so root.cer is never needed.
  EXPECT_EQ(pki.ServerLog(),
            "GET /issuer.cer 200\nGET /issuer.crl 200\nGET /root.crl 200\n");
}

TEST_P(ValidationChainTest, ReusesCachedListsWhileTheyAreCurrent) {
  TestPki pki;
  Cert leaf = Build(Scenario{"valid", 0}, pki);
  ASSERT_EQ(GetParam().validate(leaf.get(), UserKey()).code, 0u);
  const std::string cached =
      pki.cache_ + "/" + CacheFileName(pki.Url("issuer.crl"), ".crl");
  EXPECT_FALSE(tsatest::ReadFile(cached).empty());

  // With the server gone, only the cache can answer.
  EXPECT_EQ(pki.files_->Stop(), 0);
  const ValidationOutcome again = GetParam().validate(leaf.get(), UserKey());
  EXPECT_EQ(again.code, 0u) << again.message;

  // A cached list past its nextUpdate is not used. Same name and key as
  // the real intermediate, so the list is signed by the right issuer.
  Cert intermediate = tsatest::IssueCert(
      {"Test Intermediate CA", true, -kDay, 1825 * kDay, {}, {}},
      IntermediateKey(), nullptr, RootKey());
  tsatest::Crl stale = tsatest::IssueCrl({-10 * kDay, -kDay, {}},
                                         intermediate.get(), IntermediateKey());
  tsatest::WriteFile(cached, tsatest::Der(stale.get()));
  const ValidationOutcome staleOutcome =
      GetParam().validate(leaf.get(), UserKey());
  EXPECT_EQ(staleOutcome.code, kCrlOutsideValidity) << staleOutcome.message;
}

TEST_P(ValidationChainTest, ReplacesAStaleCachedListWithAFreshOne) {
  TestPki pki;
  Cert leaf = Build(Scenario{"valid", 0}, pki);
  ASSERT_EQ(GetParam().validate(leaf.get(), UserKey()).code, 0u);
  const std::string cached =
      pki.cache_ + "/" + CacheFileName(pki.Url("issuer.crl"), ".crl");
  const std::string fresh = tsatest::ReadFile(cached);
  tsatest::WriteFile(cached, "not a list");
  const ValidationOutcome outcome = GetParam().validate(leaf.get(), UserKey());
  EXPECT_EQ(outcome.code, 0u) << outcome.message;
  EXPECT_EQ(tsatest::ReadFile(cached), fresh);
}

INSTANTIATE_TEST_SUITE_P(Routes, ValidationChainTest,
                         ::testing::ValuesIn(Routes()), [](const auto& route) {
                           return std::string(route.param.name);
                         });

#ifdef QOR_ENGINE_PATH
TEST(ValidationEngineTest, UnknownIdentifiersAreErrorAnswers) {
  std::string error;
  tsatest::EngineModule* engine = tsatest::EngineModule::Get(&error);
  ASSERT_NE(engine, nullptr) << error;
  for (const char* id : {"", "0123456789abcdef0123456789abcdef", "not an id"}) {
    SCOPED_TRACE(id);
    const tsatest::EngineAnswer answer = engine->Validate(id);
    ASSERT_FALSE(answer.isNull);
    EXPECT_EQ(answer.ErrorCode(), kCertIdUnknown) << answer.text;
    EXPECT_TRUE(answer.Member("validateCert").empty());
  }
}
#endif

}  // namespace
