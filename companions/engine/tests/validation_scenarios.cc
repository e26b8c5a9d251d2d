/*
 * Turns a scenario into a small certificate hierarchy served over loopback HTTP, and supplies the
 * ways to have its user certificate judged. A TestPki sets the folders in the environment and
 * starts the server; Build then issues and publishes what a Scenario asks for and returns the user
 * certificate, which a Route validates. The environment is shared by the whole process, so the
 * TestPki must stay alive while a route runs. Each entry of Scenarios carries the number expected
 * from validation and a piece of the expected message.
 */
#include "validation_scenarios.h"

#include <stdlib.h>

#include <stdexcept>

#include "validation/validate_errors.h"
#include "validation/validate_files.h"
#ifdef QOR_ENGINE_PATH
#include "engine_module.h"
#endif

namespace qortest {

using namespace qor::pkix;
using tsatest::Cert;
using tsatest::CertPlan;
using tsatest::CrlPlan;

// The old value is copied before setenv or unsetenv runs, since either may invalidate the pointer
// getenv returned. Only the pointer to the name is kept, so the name must outlive the holder; a
// literal does.
ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* old = getenv(name)) {
    old_ = old;
  }
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

// An empty old_ means the variable was not set, which differs from set to an empty string: the
// first is unset again, the second restored as empty. Nested holders of one name unwind correctly
// because they are destroyed in reverse order.
ScopedEnv::~ScopedEnv() {
  if (old_) {
    setenv(name_, old_->c_str(), 1);
  } else {
    unsetenv(name_);
  }
}

TestPki::TestPki() {
  served_ = dir_.MakeDir("served");
  trust_ = dir_.MakeDir("trust");
  cache_ = dir_.Sub("cache/crl");
  std::string error;
  files_ = tsatest::ServerProcess::Start({"--serve-dir", served_}, &error,
                                         dir_.Sub("files.log"));
  if (!files_) {
    throw std::runtime_error(error);
  }
  // Set only once the server runs: if the constructor throws above, the destructor does not run
  // and nothing would clear these variables.
  setenv("QOR_TRUST_DIR", trust_.c_str(), 1);
  setenv("QOR_CRL_CACHE_DIR", cache_.c_str(), 1);
}

// The variables are cleared, not put back to earlier values, so two TestPki objects must not
// overlap in one process.
TestPki::~TestPki() {
  unsetenv("QOR_TRUST_DIR");
  unsetenv("QOR_CRL_CACHE_DIR");
}

std::string TestPki::Url(const char* name) const {
  return files_->Url(std::string("/") + name);
}

void TestPki::Publish(const char* name, const std::string& bytes) const {
  tsatest::WriteFile(served_ + "/" + name, bytes);
}

// Changes the member and the environment together; setting cache_ alone would leave validation
// using the previous folder.
void TestPki::SetCache(const std::string& folder) {
  cache_ = folder;
  setenv("QOR_CRL_CACHE_DIR", cache_.c_str(), 1);
}

std::string TestPki::ServerLog() const {
  return tsatest::ReadFile(dir_.Sub("files.log"));
}

EVP_PKEY* RootKey() { return tsatest::SharedKey(0); }
EVP_PKEY* IntermediateKey() { return tsatest::SharedKey(1); }
EVP_PKEY* UserKey() { return tsatest::SharedKey(2); }
EVP_PKEY* RogueKey() { return tsatest::SharedKey(3); }

// Builds and publishes what `s` describes; returns the user certificate.
Cert Build(const Scenario& s, TestPki& pki) {
  // With no issuer and its own key as signer, the root is self-signed.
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
  // Without an intermediate, the root signs the user certificate, and issuer.cer and issuer.crl
  // below then hold the root's certificate and list.
  X509* issuer = s.intermediate ? intermediate.get() : root.get();
  EVP_PKEY* issuerKey = s.intermediate ? IntermediateKey() : RootKey();

  // The name starts with UTF-8 bytes outside ASCII; the reasons in Scenarios match only its tail,
  // such as "test user,C=KR".
  CertPlan user{"\xed\x99\x8d\xea\xb8\xb8\xeb\x8f\x99 test user",
                false,
                s.leafNotBefore,
                s.leafNotAfter,
                {pki.Url("issuer.cer")},
                {}};
  const std::string closed =
      "http://127.0.0.1:" + std::to_string(tsatest::ClosedPort()) +
      "/issuer.crl";
  // The addresses are settled before the certificate is issued because they are part of what is
  // signed. In kClosedThenServed the closed port comes first, so a validator trying them in order
  // must survive a failed connection to reach the list.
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
  // When skipped, the certificate still names issuer.cer, and the server's answer is the 404 that
  // the last scenario expects.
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

  // An empty crlNextUpdate is passed on as it is, giving a list with no nextUpdate.
  CrlPlan issuerList{s.crlThisUpdate, s.crlNextUpdate, {}};
  if (s.leafRevoked) {
    issuerList.revoked.push_back(leaf.get());
  }
  // With a foreign key the list still carries the issuer's name; only its signature fails to match
  // the issuer's key.
  tsatest::Crl list = tsatest::IssueCrl(
      issuerList, issuer, s.crlForeignKey ? RogueKey() : issuerKey);
  pki.Publish("issuer.crl", tsatest::Der(list.get()));

  // An untrusted root is tested with another root in the folder, not with an empty one, so that
  // the two cases fail for different reasons.
  if (!s.emptyTrust) {
    Cert rogue =
        tsatest::IssueCert({"Other Root CA", true, -kDay, 3650 * kDay, {}, {}},
                           RogueKey(), nullptr, RogueKey());
    tsatest::WriteFile(pki.trust_ + "/root.pem",
                       tsatest::Pem(s.trustRoot ? root.get() : rogue.get()));
  }
  // A plain file takes the place of the parent folder, so no folder can be made at blocker/crl.
  if (s.cache == CacheProblem::kFolderBlocked) {
    tsatest::WriteFile(pki.dir_.Sub("blocker"),
                       "a file where a folder should be");
    pki.SetCache(pki.dir_.Sub("blocker/crl"));
  } else if (s.cache == CacheProblem::kFileBlocked) {
    // A non-empty folder under the list's cache name: no rename replaces it.
    const std::string name = CacheFileName(pki.Url("issuer.crl"), ".crl");
    // This path under dir_ is the same folder as cache_ in the next call only while cache_ keeps
    // the value given by the constructor.
    pki.dir_.MakeDir("cache/crl/" + name);
    tsatest::WriteFile(pki.cache_ + "/" + name + "/keep", "x");
  }
  return leaf;
}

namespace {

// Fills the first three members and leaves the rest at the defaults of a valid chain, so a tweak
// states only what differs.
Scenario Make(const char* name, uint32_t expected, const char* reason,
              const std::function<void(Scenario&)>& tweak) {
  Scenario s{name, expected, reason};
  tweak(s);
  return s;
}

}  // namespace

std::vector<Scenario> Scenarios() {
  return {
      Make("valid chain, intermediate fetched by AIA", 0, "", [](Scenario&) {}),
      Make("valid, issued by the root itself", 0, "",
           [](Scenario& s) { s.intermediate = false; }),
      Make("issuer published as PEM", 0, "",
           [](Scenario& s) { s.issuerAsPem = true; }),
      Make("second distribution point used when the first is down", 0, "",
           [](Scenario& s) { s.crlPoint = CrlPoint::kClosedThenServed; }),
      Make("list without nextUpdate", 0, "",
           [](Scenario& s) { s.crlNextUpdate.reset(); }),
      Make("expired certificate", kCertExpired, "the certificate expired on ",
           [](Scenario& s) {
             // The default start, a day ago, would equal the new end; starting 30 days ago gives a
             // 29-day validity that ended yesterday.
             s.leafNotBefore = -30 * kDay;
             s.leafNotAfter = -kDay;
           }),
      Make("certificate not yet valid", kNotSupported,
           "the certificate is not valid before ",
           [](Scenario& s) { s.leafNotBefore = kDay; }),
      Make("revoked certificate", kCertRevoked,
           "test user,C=KR\": certificate revoked",
           [](Scenario& s) { s.leafRevoked = true; }),
      Make("revoked intermediate", kCertRevoked,
           "\"CN=Test Intermediate CA,C=KR\": certificate revoked",
           [](Scenario& s) { s.intermediateRevoked = true; }),
      Make("list past its nextUpdate", kCrlOutsideValidity,
           ": the revocation list is current from ",
           [](Scenario& s) {
             // The default thisUpdate, an hour ago, would fall after the new nextUpdate, so both
             // ends move: current from ten days ago to one day ago.
             s.crlThisUpdate = -10 * kDay;
             s.crlNextUpdate = -kDay;
           }),
      Make("list not yet current", kCrlOutsideValidity,
           ": the revocation list is current from ",
           [](Scenario& s) { s.crlThisUpdate = kDay; }),
      Make("list signed by another key", kNotSupported,
           ": no revocation list signed by \"CN=Test Intermediate CA,C=KR\"",
           [](Scenario& s) { s.crlForeignKey = true; }),
      Make("unreachable distribution point", kCrlNotFetched,
           "Couldn't connect to server",
           [](Scenario& s) { s.crlPoint = CrlPoint::kClosedPort; }),
      Make("no distribution point", kNotSupported,
           "test user,C=KR\" names no CRL distribution point",
           [](Scenario& s) { s.crlPoint = CrlPoint::kNone; }),
      Make("cache folder cannot be created", kCrlFolderNotCreated,
           "/blocker/crl/\" cannot be created",
           [](Scenario& s) { s.cache = CacheProblem::kFolderBlocked; }),
      Make("list cannot be stored", kCrlNotStored,
           "the revocation list cannot be stored in \"",
           [](Scenario& s) { s.cache = CacheProblem::kFileBlocked; }),
      Make("untrusted root", kNotSupported,
           "\"CN=Test Root CA,C=KR\": self-signed certificate in certificate "
           "chain",
           [](Scenario& s) { s.trustRoot = false; }),
      Make("empty trust folder", kNotSupported,
           "no trusted root certificate in \"",
           [](Scenario& s) { s.emptyTrust = true; }),
      Make("issuer certificate not published", kIssuerNotFetched,
           "/issuer.cer: HTTP status 404",
           [](Scenario& s) { s.serveIssuer = false; }),
  };
}

namespace {

// The key is unused; the parameter is there to fit the Validate signature.
ValidationOutcome ValidateDirectly(X509* cert, EVP_PKEY*) {
  return ValidateCertChain(cert, ValidationSettingsFromEnvironment());
}

#ifdef QOR_ENGINE_PATH
ValidationOutcome ValidateThroughEngine(X509* cert, EVP_PKEY* key) {
  std::string error;
  tsatest::EngineModule* engine = tsatest::EngineModule::Get(&error);
  if (engine == nullptr) {
    // A failure of the route itself returns a nonzero number, so it cannot pass for a valid
    // certificate.
    return {0xFFFFFFFF, "Engine not loaded: " + error};
  }
  engine->AllowExpired(true);  // expired certificates must load to be judged
  const std::string id =
      engine->Load(tsatest::Der(cert), tsatest::Pkcs8Der(key), &error);
  if (id.empty()) {
    return {0xFFFFFFFF, "ordinal 207 failed: " + error};
  }
  const tsatest::EngineAnswer answer = engine->Validate(id);
  // Released before the answer is examined, so both outcomes below free the loaded certificate.
  engine->Release(id);
  if (answer.Member("validateCert") == "true") {
    return {0, answer.text};
  }
  const std::string message = answer.Member("ERROR_MESSAGE");
  // Without an ERROR_MESSAGE the whole answer is returned, so a failed comparison still shows what
  // came back.
  return {answer.ErrorCode(), message.empty() ? answer.text : message};
}

// Ordinal 83 with the certificate alone, as Base64 DER: no key, and an
// expired certificate needs no leave to be judged.
ValidationOutcome ValidateTextThroughEngine(X509* cert, EVP_PKEY*) {
  std::string error;
  tsatest::EngineModule* engine = tsatest::EngineModule::Get(&error);
  if (engine == nullptr) {
    return {0xFFFFFFFF, "Engine not loaded: " + error};
  }
  // Set explicitly because the other Engine route switches this on and does not switch it off
  // again.
  engine->AllowExpired(false);
  const tsatest::EngineAnswer answer =
      engine->ValidateText(tsatest::Base64(tsatest::Der(cert)));
  if (answer.Member("validateCert") == "true") {
    return {0, answer.text};
  }
  const std::string message = answer.Member("ERROR_MESSAGE");
  return {answer.ErrorCode(), message.empty() ? answer.text : message};
}
#endif

}  // namespace

// GoogleTest finds this by its name and argument types and prints the route's name for a parameter
// instead of raw bytes.
void PrintTo(const Route& route, std::ostream* out) { *out << route.name; }

std::vector<Route> Routes() {
  std::vector<Route> routes = {{"direct", ValidateDirectly}};
#ifdef QOR_ENGINE_PATH
  routes.push_back({"engine", ValidateThroughEngine});
  routes.push_back({"engine_text", ValidateTextThroughEngine});
#endif
  return routes;
}

}  // namespace qortest
