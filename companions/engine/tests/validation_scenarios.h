// The validation scenarios shared by the tests of the validation code, of
// Engine ordinal 82 and of the library's ValidateCertificate: a small PKI
// published over loopback HTTP by tsa-server, built as a scenario describes.
#ifndef QOR_TESTS_VALIDATION_SCENARIOS_H_
#define QOR_TESTS_VALIDATION_SCENARIOS_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pki_builder.h"
#include "processes.h"
#include "temp_dir.h"
#include "validation/validate.h"

namespace qortest {

using tsatest::kDay;

// Sets or clears an environment variable for the life of the holder.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

enum class CrlPoint { kServed, kClosedPort, kNone, kClosedThenServed };
enum class CacheProblem { kNone, kFolderBlocked, kFileBlocked };

struct Scenario {
  const char* name;
  // The Engine's number, 0 when valid.
  uint32_t expected;
  // Part of the Engine's message that names the cause: several causes share
  // a number, and a case must not pass for the wrong one.
  const char* reason = "";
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

// A small PKI of one test: the folders of the Engine's configuration (set
// in the environment while the holder lives) and a loopback server
// publishing the CA certificates and lists.
class TestPki {
 public:
  TestPki();
  ~TestPki();
  TestPki(const TestPki&) = delete;
  TestPki& operator=(const TestPki&) = delete;

  std::string Url(const char* name) const;
  void Publish(const char* name, const std::string& bytes) const;
  void SetCache(const std::string& folder);
  std::string ServerLog() const;

  tsatest::TempDir dir_;
  std::string served_, trust_, cache_;
  std::unique_ptr<tsatest::ServerProcess> files_;
};

EVP_PKEY* RootKey();
EVP_PKEY* IntermediateKey();
EVP_PKEY* UserKey();
EVP_PKEY* RogueKey();

// Builds and publishes what `s` describes; returns the user certificate,
// whose key is UserKey().
tsatest::Cert Build(const Scenario& s, TestPki& pki);

std::vector<Scenario> Scenarios();

// Validation of one certificate by one route: the validation code itself,
// or Engine ordinal 82 after loading the certificate with ordinal 207. The
// message is the Engine's ERROR_MESSAGE on that route.
using Validate =
    std::function<qor::pkix::ValidationOutcome(X509* cert, EVP_PKEY* key)>;

struct Route {
  const char* name;
  Validate validate;
};

void PrintTo(const Route& route, std::ostream* out);

// The direct route, and the Engine's when the Engine is built.
std::vector<Route> Routes();

}  // namespace qortest

#endif  // QOR_TESTS_VALIDATION_SCENARIOS_H_
