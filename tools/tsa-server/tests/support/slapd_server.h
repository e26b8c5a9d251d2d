// A directory server for the tests: the system's slapd, run as the current
// user on a free loopback port with its own configuration and database in a
// folder of the test, never the system's instance.
#ifndef TSA_TESTS_SLAPD_SERVER_H_
#define TSA_TESTS_SLAPD_SERVER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "loopback_daemon.h"

namespace tsatest {

struct LdapEntry {
  std::string dn;
  std::vector<std::string> objectClasses;
  // Attribute descriptions ("cn", "cACertificate;binary") with their values,
  // which may be any bytes.
  std::vector<std::pair<std::string, std::string>> values;
};

class SlapdServer {
 public:
  // The naming context; Start makes its entry.
  static constexpr const char* kSuffix = "dc=wendrel,dc=test";

  // The entries of a directory listening on `port`, which its own URLs
  // (in certificates it holds) may name.
  using EntriesFor = std::function<std::vector<LdapEntry>(uint16_t port)>;

  // Writes the configuration into `folder`, loads `entries(port)` with
  // slapadd into a fresh database and starts slapd on that port (again on
  // another port when the first was taken meanwhile). Null with `error` set
  // when any of it fails.
  static std::unique_ptr<SlapdServer> Start(const std::string& folder,
                                            const EntriesFor& entries,
                                            std::string* error);

  // ldap://127.0.0.1:<port>/<dn>?<attribute>, the DN percent-encoded.
  static std::string Url(uint16_t port, const std::string& dn,
                         const std::string& attribute);

  uint16_t port() const { return daemon_->port(); }
  // SIGTERM and wait; the exit status.
  int Stop() { return daemon_->Stop(); }

 private:
  explicit SlapdServer(std::unique_ptr<LoopbackDaemon> daemon)
      : daemon_(std::move(daemon)) {}
  std::unique_ptr<LoopbackDaemon> daemon_;
};

}  // namespace tsatest

#endif  // TSA_TESTS_SLAPD_SERVER_H_
