// Certificate validation end to end: certificate chains, revocation lists
// and issuer certificates published over loopback HTTP by tsa-server, checked
// by the validation code directly and through Engine ordinal 82.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <memory>

#include "pki_builder.h"
#include "processes.h"
#include "temp_dir.h"
#include "validate.h"
#include "validate_errors.h"
#include "validate_files.h"
#ifdef QOR_ENGINE_PATH
#include "engine_module.h"
#endif

namespace {

using namespace qor::pkix;
using tsatest::Cert;
using tsatest::CertPlan;
using tsatest::CrlPlan;
using tsatest::kDay;

enum class CrlPoint { kServed, kClosedPort, kNone, kClosedThenServed };
enum class CacheProblem { kNone, kFolderBlocked, kFileBlocked };

struct Scenario {
  const char* name;
  uint32_t expected;
  bool intermediate = true;
  long leafNotBefore = -kDay;
  long leafNotAfter = 365 * kDay;
  bool leafRevoked = false;
  bool intermediateRevoked = false;
  long crlThisUpdate = -3600;
  std::optional<long> crlNextUpdate = 7 * kDay;
  bool crlForeignKey = false;
  CrlPoint crlPoint = CrlPoint::kServed;
  bool serveIssuer = true;
  bool issuerAsPem = false;
  bool trustRoot = true;
  bool emptyTrust = false;
  CacheProblem cache = CacheProblem::kNone;
};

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

// A small PKI of one test: a root, an intermediate, a user certificate, the
// folders of the Engine's configuration and a loopback server publishing
// the CA certificates and lists.
class TestPki {
 public:
  TestPki() {
    served_ = dir_.MakeDir("served");
    trust_ = dir_.MakeDir("trust");
    cache_ = dir_.Sub("cache/crl");
    std::string error;
    files_ = tsatest::ServerProcess::Start({"--serve-dir", served_}, &error,
                                           dir_.Sub("files.log"));
    if (!files_) {
      throw std::runtime_error(error);
    }
    setenv("QOR_TRUST_DIR", trust_.c_str(), 1);
    setenv("QOR_CRL_CACHE_DIR", cache_.c_str(), 1);
  }
  ~TestPki() {
    unsetenv("QOR_TRUST_DIR");
    unsetenv("QOR_CRL_CACHE_DIR");
  }

  std::string Url(const char* name) const {
    return files_->Url(std::string("/") + name);
  }
  void Publish(const char* name, const std::string& bytes) const {
    tsatest::WriteFile(served_ + "/" + name, bytes);
  }
  void SetCache(const std::string& folder) {
    cache_ = folder;
    setenv("QOR_CRL_CACHE_DIR", cache_.c_str(), 1);
  }
  std::string ServerLog() const {
    return tsatest::ReadFile(dir_.Sub("files.log"));
  }

  tsatest::TempDir dir_;
  std::string served_, trust_, cache_;
  std::unique_ptr<tsatest::ServerProcess> files_;
};

EVP_PKEY* RootKey() { return tsatest::SharedKey(0); }
EVP_PKEY* IntermediateKey() { return tsatest::SharedKey(1); }
EVP_PKEY* UserKey() { return tsatest::SharedKey(2); }
EVP_PKEY* RogueKey() { return tsatest::SharedKey(3); }

// Builds and publishes what `s` describes; returns the user certificate.
Cert Build(const Scenario& s, TestPki& pki) {
  Cert root =
      tsatest::IssueCert({"Test Root CA", true, -kDay, 3650 * kDay, {}, {}},
                         RootKey(), nullptr, RootKey());
  Cert intermediate =
      tsatest::IssueCert({"Test Intermediate CA",
                          true,
                          -kDay,
                          1825 * kDay,
                          {pki.Url("root.cer")},
                          {pki.Url("root.crl")}},
                         IntermediateKey(), root.get(), RootKey());
  X509* issuer = s.intermediate ? intermediate.get() : root.get();
  EVP_PKEY* issuerKey = s.intermediate ? IntermediateKey() : RootKey();

  CertPlan user{"\xed\x99\x8d\xea\xb8\xb8\xeb\x8f\x99 test user",
                false,
                s.leafNotBefore,
                s.leafNotAfter,
                {pki.Url("issuer.cer")},
                {}};
  const std::string closed =
      "http://127.0.0.1:" + std::to_string(tsatest::ClosedPort()) +
      "/issuer.crl";
  switch (s.crlPoint) {
    case CrlPoint::kServed:
      user.crlUrls = {pki.Url("issuer.crl")};
      break;
    case CrlPoint::kClosedPort:
      user.crlUrls = {closed};
      break;
    case CrlPoint::kClosedThenServed:
      user.crlUrls = {closed, pki.Url("issuer.crl")};
      break;
    case CrlPoint::kNone:
      break;
  }
  Cert leaf = tsatest::IssueCert(user, UserKey(), issuer, issuerKey);

  pki.Publish("root.cer", tsatest::Der(root.get()));
  if (s.serveIssuer) {
    pki.Publish("issuer.cer",
                s.issuerAsPem ? tsatest::Pem(issuer) : tsatest::Der(issuer));
  }
  CrlPlan rootList;
  if (s.intermediateRevoked) {
    rootList.revoked.push_back(intermediate.get());
  }
  pki.Publish(
      "root.crl",
      tsatest::Der(tsatest::IssueCrl(rootList, root.get(), RootKey()).get()));

  CrlPlan issuerList{s.crlThisUpdate, s.crlNextUpdate, {}};
  if (s.leafRevoked) {
    issuerList.revoked.push_back(leaf.get());
  }
  tsatest::Crl list = tsatest::IssueCrl(
      issuerList, issuer, s.crlForeignKey ? RogueKey() : issuerKey);
  pki.Publish("issuer.crl", tsatest::Der(list.get()));

  if (!s.emptyTrust) {
    Cert rogue =
        tsatest::IssueCert({"Other Root CA", true, -kDay, 3650 * kDay, {}, {}},
                           RogueKey(), nullptr, RogueKey());
    tsatest::WriteFile(pki.trust_ + "/root.pem",
                       tsatest::Pem(s.trustRoot ? root.get() : rogue.get()));
  }
  if (s.cache == CacheProblem::kFolderBlocked) {
    tsatest::WriteFile(pki.dir_.Sub("blocker"),
                       "a file where a folder should be");
    pki.SetCache(pki.dir_.Sub("blocker/crl"));
  } else if (s.cache == CacheProblem::kFileBlocked) {
    // A non-empty folder under the list's cache name: no rename replaces it.
    const std::string name = CacheFileName(pki.Url("issuer.crl"), ".crl");
    pki.dir_.MakeDir("cache/crl/" + name);
    tsatest::WriteFile(pki.cache_ + "/" + name + "/keep", "x");
  }
  return leaf;
}

Scenario Make(const char* name, uint32_t expected,
              const std::function<void(Scenario&)>& tweak) {
  Scenario s{name, expected};
  tweak(s);
  return s;
}

std::vector<Scenario> Scenarios() {
  return {
      Make("valid chain, intermediate fetched by AIA", 0, [](Scenario&) {}),
      Make("valid, issued by the root itself", 0,
           [](Scenario& s) { s.intermediate = false; }),
      Make("issuer published as PEM", 0,
           [](Scenario& s) { s.issuerAsPem = true; }),
      Make("second distribution point used when the first is down", 0,
           [](Scenario& s) { s.crlPoint = CrlPoint::kClosedThenServed; }),
      Make("list without nextUpdate", 0,
           [](Scenario& s) { s.crlNextUpdate.reset(); }),
      Make("expired certificate", kCertExpired,
           [](Scenario& s) {
             s.leafNotBefore = -30 * kDay;
             s.leafNotAfter = -kDay;
           }),
      Make("certificate not yet valid", kNotSupported,
           [](Scenario& s) { s.leafNotBefore = kDay; }),
      Make("revoked certificate", kCertRevoked,
           [](Scenario& s) { s.leafRevoked = true; }),
      Make("revoked intermediate", kCertRevoked,
           [](Scenario& s) { s.intermediateRevoked = true; }),
      Make("list past its nextUpdate", kCrlOutsideValidity,
           [](Scenario& s) {
             s.crlThisUpdate = -10 * kDay;
             s.crlNextUpdate = -kDay;
           }),
      Make("list not yet current", kCrlOutsideValidity,
           [](Scenario& s) { s.crlThisUpdate = kDay; }),
      Make("list signed by another key", kNotSupported,
           [](Scenario& s) { s.crlForeignKey = true; }),
      Make("unreachable distribution point", kCrlNotFetched,
           [](Scenario& s) { s.crlPoint = CrlPoint::kClosedPort; }),
      Make("no distribution point", kNotSupported,
           [](Scenario& s) { s.crlPoint = CrlPoint::kNone; }),
      Make("cache folder cannot be created", kCrlFolderNotCreated,
           [](Scenario& s) { s.cache = CacheProblem::kFolderBlocked; }),
      Make("list cannot be stored", kCrlNotStored,
           [](Scenario& s) { s.cache = CacheProblem::kFileBlocked; }),
      Make("untrusted root", kNotSupported,
           [](Scenario& s) { s.trustRoot = false; }),
      Make("empty trust folder", kNotSupported,
           [](Scenario& s) { s.emptyTrust = true; }),
      Make("issuer certificate not published", kIssuerNotFetched,
           [](Scenario& s) { s.serveIssuer = false; }),
  };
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
