// Certificate validation end to end: certificate chains, revocation lists
// and issuer certificates published over loopback HTTP by tsa-server, checked
// by the validation code directly and through Engine ordinal 82.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "core/errors.h"
#include "pki_builder.h"
#include "recording_server.h"
#include "validation/validate.h"
#include "validation/validate_errors.h"
#include "validation/validate_files.h"
#include "validation_scenarios.h"
#ifdef QOR_ENGINE_PATH
#include "engine_module.h"
#endif

namespace {

using namespace qor::pkix;
using qor::UniquePtr;
using tsatest::Cert;
using tsatest::CertPlan;
using tsatest::CrlPlan;
using tsatest::kDay;
using namespace qortest;

// Validates certificates against small PKIs published over loopback HTTP, and checks the result
// code, the message, the requests made and the files left in the cache. The parameterised tests
// set up a TestPki, obtain a leaf certificate tied to it and pass that leaf with UserKey to the
// validate function of their Route, so one set of expectations covers all routes. Order matters
// within a test: files are published, removed or planted in the cache before the validation that
// should meet them. With QOR_ENGINE_PATH defined, further tests send identifiers and certificate
// text straight to the engine module.
class ValidationChainTest : public ::testing::TestWithParam<Route> {};

TEST_P(ValidationChainTest, EachOutcomeHasItsNumber) {
  for (const Scenario& s : Scenarios()) {
    SCOPED_TRACE(s.name);
    // A new TestPki for each scenario keeps files fetched for one from answering for the next.
    TestPki pki;
    Cert leaf = Build(s, pki);
    const ValidationOutcome outcome =
        GetParam().validate(leaf.get(), UserKey());
    EXPECT_EQ(outcome.code, s.expected)
        << std::hex << "0x" << outcome.code << " " << outcome.message;
    // Several causes can share a code, so the message is checked as well. An empty reason is found
    // at position 0 and leaves only the code to decide.
    EXPECT_NE(outcome.message.find(s.reason), std::string::npos)
        << "wanted \"" << s.reason << "\" in: " << outcome.message;
  }
}

TEST_P(ValidationChainTest, FetchesOnlyTheUrlsTheCertificatesName) {
  TestPki pki;
  Cert leaf = Build(Scenario{"valid", 0}, pki);
  const ValidationOutcome outcome = GetParam().validate(leaf.get(), UserKey());
  ASSERT_EQ(outcome.code, 0u) << outcome.message;
  // The server is stopped before its log is read. The log is compared as one string, so an extra,
  // repeated or reordered request fails the test.
  EXPECT_EQ(pki.files_->Stop(), 0);
  // The root is trusted, so root.cer is never needed.
  EXPECT_EQ(pki.ServerLog(),
            "GET /issuer.cer 200\nGET /issuer.crl 200\nGET /root.crl 200\n");
}

TEST_P(ValidationChainTest, ReusesCachedListsWhileTheyAreCurrent) {
  TestPki pki;
  Cert leaf = Build(Scenario{"valid", 0}, pki);
  ASSERT_EQ(GetParam().validate(leaf.get(), UserKey()).code, 0u);
  // The cache file is named after the URL the list came from, so the path has to be built from the
  // same URL that Build put into the certificate.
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
  // With the server stopped no newer list can be had, and the result must still name the expired
  // list rather than a failed download (kCrlNotFetched).
  EXPECT_EQ(staleOutcome.code, kCrlOutsideValidity) << staleOutcome.message;
}

TEST_P(ValidationChainTest, ReplacesAStaleCachedListWithAFreshOne) {
  TestPki pki;
  Cert leaf = Build(Scenario{"valid", 0}, pki);
  ASSERT_EQ(GetParam().validate(leaf.get(), UserKey()).code, 0u);
  const std::string cached =
      pki.cache_ + "/" + CacheFileName(pki.Url("issuer.crl"), ".crl");
  const std::string fresh = tsatest::ReadFile(cached);
  // The planted text does not parse as a list, while the server still runs. The next validation
  // must therefore download again and overwrite this same file, which the comparison with fresh
  // proves.
  tsatest::WriteFile(cached, "not a list");
  const ValidationOutcome outcome = GetParam().validate(leaf.get(), UserKey());
  EXPECT_EQ(outcome.code, 0u) << outcome.message;
  EXPECT_EQ(tsatest::ReadFile(cached), fresh);
}

// The intermediate CA as a forger answers for it: the same names and key
// identifiers, so it passes for the issuer by name, but another key and a
// validity of a century.
Cert ForgeIssuer(const std::string& genuineDer) {
  // d2i_X509 moves the pointer it is given past the bytes it read, so it gets a separate variable.
  const auto* p = reinterpret_cast<const unsigned char*>(genuineDer.data());
  Cert forged(d2i_X509(nullptr, &p, static_cast<long>(genuineDer.size())));
  // Signing comes last because the signature covers the new key and end date. The L in 100L makes
  // the product a long: with a day of 86400 seconds it is 3,153,600,000, more than a 32-bit int
  // holds. EXPECT is used since ASSERT macros cannot stand in a function that returns a value.
  EXPECT_TRUE(forged && X509_set_pubkey(forged.get(), RogueKey()) == 1 &&
              X509_gmtime_adj(X509_getm_notAfter(forged.get()),
                              100L * 365 * kDay) != nullptr &&
              X509_sign(forged.get(), RogueKey(), EVP_sha256()) > 0);
  return forged;
}

// The contents are functions, not strings, because the table is written before the certificates of
// each case exist.
struct PoisonCase {
  const char* name;
  // What the issuer URL serves at first (empty: it answers 404) and what
  // the cache holds before (empty: nothing), given the genuine and a forged
  // issuer certificate.
  std::function<std::string(X509* genuine, X509* forged)> firstAnswer;
  std::function<std::string(X509* genuine, X509* forged)> cached;
  // Result of the first validation only; the second, with the genuine issuer published, must give
  // 0 in every case. It also decides whether the cache file must be empty after the first.
  uint32_t firstExpected;
};

TEST_P(ValidationChainTest, AForgedIssuerNeverOutlivesItsAnswer) {
  const PoisonCase kCases[] = {
      {"forged answer, then the genuine one",
       [](X509*, X509* forged) { return tsatest::Der(forged); },
       [](X509*, X509*) { return std::string(); }, kNotSupported},
      {"forged certificate before the genuine one in one answer",
       [](X509* genuine, X509* forged) {
         // The forged certificate comes first and matches by name, so success requires the search
         // to go on after a candidate whose key does not verify the leaf.
         return tsatest::Pem(forged) + tsatest::Pem(genuine);
       },
       [](X509*, X509*) { return std::string(); }, 0},
      {"forged copy already in the cache",
       [](X509* genuine, X509*) { return tsatest::Der(genuine); },
       [](X509*, X509* forged) { return tsatest::Der(forged); }, 0},
      {"forged copy in the cache while the URL fails",
       [](X509*, X509*) { return std::string(); },
       [](X509*, X509* forged) { return tsatest::Der(forged); },
       kIssuerNotFetched},
  };
  for (const PoisonCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TestPki pki;
    Cert leaf = Build(Scenario{"valid", 0}, pki);
    const std::string genuineDer =
        tsatest::ReadFile(pki.served_ + "/issuer.cer");
    const auto* p = reinterpret_cast<const unsigned char*>(genuineDer.data());
    Cert genuine(d2i_X509(nullptr, &p, static_cast<long>(genuineDer.size())));
    ASSERT_TRUE(genuine);
    Cert forged = ForgeIssuer(genuineDer);
    const std::string cacheFile =
        pki.cache_ + "/" + CacheFileName(pki.Url("issuer.cer"), ".cer");
    if (std::string planted = c.cached(genuine.get(), forged.get());
        !planted.empty()) {
      // No validation has run for this TestPki yet, so the cache directory is created here instead
      // of being relied on.
      pki.dir_.MakeDir("cache/crl");
      tsatest::WriteFile(cacheFile, planted);
    }
    if (std::string answer = c.firstAnswer(genuine.get(), forged.get());
        !answer.empty()) {
      pki.Publish("issuer.cer", answer);
    } else {
      std::filesystem::remove(pki.served_ + "/issuer.cer");
    }

    const ValidationOutcome first = GetParam().validate(leaf.get(), UserKey());
    EXPECT_EQ(first.code, c.firstExpected)
        << std::hex << "0x" << first.code << " " << first.message;
    // Whatever the cache holds now must be the genuine issuer or nothing.
    const std::string kept = tsatest::ReadFile(cacheFile);
    UniquePtr<STACK_OF(X509)> keptCerts = ParseCertificates(kept);
    // An empty cache file skips the loop: sk_X509_num returns 0 for an empty stack and -1 for a
    // null one.
    for (int i = 0; i < sk_X509_num(keptCerts.get()); ++i) {
      EXPECT_EQ(X509_cmp(sk_X509_value(keptCerts.get(), i), genuine.get()), 0);
    }
    // Success must leave the issuer cached and failure must leave nothing. In the last case this
    // means the planted forgery has to be gone although no replacement could be downloaded.
    EXPECT_EQ(kept.empty(), c.firstExpected != 0);

    // The genuine issuer served again is taken at once.
    pki.Publish("issuer.cer", genuineDer);
    const ValidationOutcome again = GetParam().validate(leaf.get(), UserKey());
    EXPECT_EQ(again.code, 0u)
        << std::hex << "0x" << again.code << " " << again.message;
  }
}

struct BoundCase {
  const char* name;
  // The listening server never answers (else it answers 404 at once).
  bool silent;
  // How many of the user certificate's issuer and list URLs point at the
  // listening server; without issuer URLs there, the issuer is published.
  int issuerUrls;
  int listUrls;
  const char* maxFetches;
  const char* timeout;
  const char* httpTimeout;
  uint32_t expected;
  // Requests the listening server may receive.
  std::size_t maxRequests;
};

TEST_P(ValidationChainTest, OneValidationHasOneBudgetOfDownloads) {
  // In the first case the overall limit of 1 is shorter than the HTTP timeout of 2, so it strikes
  // while a request is still waiting. In the second, 3 of the 8 URLs use up the limit. In the
  // third, the issuer comes from the TestPki server and takes one of 4 downloads, which leaves 3
  // for the listening server.
  const BoundCase kCases[] = {
      {"silent issuer URLs end at the time limit", true, 8, 0, nullptr, "1",
       "2", kIssuerNotFetched, 2},
      {"failing issuer URLs end at the download limit", false, 8, 0, "3",
       nullptr, nullptr, kIssuerNotFetched, 3},
      {"the lists share the limit with the issuer", false, 0, 8, "4", nullptr,
       nullptr, kCrlNotFetched, 3},
  };
  for (const BoundCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // These three objects must stay in scope until validate has returned, since the limits are to
    // apply to that call.
    ScopedEnv maxFetches("QOR_VALIDATION_MAX_FETCHES", c.maxFetches);
    ScopedEnv timeout("QOR_VALIDATION_TIMEOUT", c.timeout);
    ScopedEnv httpTimeout("QOR_HTTP_TIMEOUT", c.httpTimeout);
    tsatest::RecordingServer sink(
        tsa::HttpResponse{404, "text/plain", "no", {}}, c.silent);
    TestPki pki;
    // The returned leaf is dropped. Build is called for what it publishes, above all the
    // issuer.cer read next; the leaf under test is issued further down with its own URLs.
    Build(Scenario{"valid", 0}, pki);
    const std::string issuerDer =
        tsatest::ReadFile(pki.served_ + "/issuer.cer");
    const auto* p = reinterpret_cast<const unsigned char*>(issuerDer.data());
    Cert issuer(d2i_X509(nullptr, &p, static_cast<long>(issuerDer.size())));
    ASSERT_TRUE(issuer);

    CertPlan plan{"bounded user", false, -kDay, 365 * kDay, {}, {}};
    const std::string base = "http://127.0.0.1:" + std::to_string(sink.port());
    // Each URL gets its own number, /issuer0.cer to /issuer7.cer for 8, so that none can be
    // answered by the result of another.
    for (int i = 0; i < c.issuerUrls; ++i) {
      plan.caIssuers.push_back(base + "/issuer" + std::to_string(i) + ".cer");
    }
    if (c.issuerUrls == 0) {
      plan.caIssuers.push_back(pki.Url("issuer.cer"));
    }
    for (int i = 0; i < c.listUrls; ++i) {
      plan.crlUrls.push_back(base + "/list" + std::to_string(i) + ".crl");
    }
    // The leaf is properly signed by the intermediate, so only the downloads can make its
    // validation fail.
    Cert leaf =
        tsatest::IssueCert(plan, UserKey(), issuer.get(), IntermediateKey());

    const ValidationOutcome outcome =
        GetParam().validate(leaf.get(), UserKey());
    EXPECT_EQ(outcome.code, c.expected)
        << std::hex << "0x" << outcome.code << " " << outcome.message;
    // kIssuerNotFetched also results from a plain failed download, as in the forged issuer test,
    // so the word "limit" is what shows that the budget ended the run.
    EXPECT_NE(outcome.message.find("limit"), std::string::npos)
        << outcome.message;
    EXPECT_LE(sink.requests().size(), c.maxRequests);
  }
}

// The lambda's result becomes part of the test name, so route names must be unique and hold only
// letters, digits and underscores.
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
    // A null answer would carry no text to examine, so the test ends here before the error code is
    // read.
    ASSERT_FALSE(answer.isNull);
    EXPECT_EQ(answer.ErrorCode(), kCertIdUnknown) << answer.text;
    EXPECT_TRUE(answer.Member("validateCert").empty());
  }
}

// Ordinal 83 takes the certificate as PEM as well as bare Base64 DER, and
// keeps every failure for ordinal 67 like the other entries.
TEST(ValidationEngineTest, CertificateTextEntry) {
  std::string error;
  tsatest::EngineModule* engine = tsatest::EngineModule::Get(&error);
  ASSERT_NE(engine, nullptr) << error;
  TestPki pki;
  Cert valid = Build(Scenario{"valid", 0}, pki);
  std::string crlf = tsatest::Pem(valid.get());
  // After the insertion the newline sits at at + 1, so the search resumes at at + 2. Resuming one
  // earlier would find the same newline again and never end. For "a\nb", at is 1, the text becomes
  // "a\r\nb" and the search goes on from 3.
  for (std::size_t at = crlf.find('\n'); at != std::string::npos;
       at = crlf.find('\n', at + 2)) {
    crlf.insert(at, "\r");
  }
  for (const std::string& text : {tsatest::Pem(valid.get()), crlf}) {
    const tsatest::EngineAnswer answer = engine->ValidateText(text);
    EXPECT_EQ(answer.text, "{\"validateCert\":\"true\"}");
  }

  Scenario revokedPlan{"revoked", kCertRevoked};
  // The revoked leaf gets a TestPki of its own, as revocation is part of the plan from which Build
  // works.
  revokedPlan.leafRevoked = true;
  TestPki revokedPki;
  Cert revoked = Build(revokedPlan, revokedPki);
  const std::string der = tsatest::Der(revoked.get());
  struct Case {
    const char* name;
    std::optional<std::string> text;  // nullopt: a null pointer
    uint32_t expected;
  };
  // A missing or empty text counts as a bad argument; text that is present but yields no
  // certificate counts as an invalid one. The shortened and lengthened certificates are encoded
  // after the change, so their Base64 is correct and the fault lies in the DER, by a single byte
  // each way.
  const Case kCases[] = {
      {"revoked", tsatest::Base64(der), kCertRevoked},
      {"null", std::nullopt, qor::err::kInvalidArgument},
      {"empty", std::string(), qor::err::kInvalidArgument},
      {"not Base64", std::string("not a certificate!"),
       qor::err::kCertificateInvalid},
      {"Base64 of no certificate", tsatest::Base64("hello"),
       qor::err::kCertificateInvalid},
      {"a certificate cut short",
       tsatest::Base64(der.substr(0, der.size() - 1)),
       qor::err::kCertificateInvalid},
      {"a certificate with bytes after it", tsatest::Base64(der + "x"),
       qor::err::kCertificateInvalid},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const tsatest::EngineAnswer answer =
        engine->ValidateText(c.text ? c.text->c_str() : nullptr);
    EXPECT_EQ(answer.ErrorCode(), c.expected) << answer.text;
    EXPECT_TRUE(answer.Member("validateCert").empty());
    EXPECT_FALSE(answer.Member("ERROR_MESSAGE").empty());
    // Read right after the call, so each failure must have replaced the one kept from the case
    // before.
    EXPECT_EQ(engine->LastFailure().text, answer.text);
  }
}
#endif

}  // namespace
