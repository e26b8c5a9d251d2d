// The download budget of one certificate validation. Certificates choose how
// many URLs they name, and a fetched issuer is not trusted yet when its own
// URLs are followed, so a bound per download bounds nothing: the attempts
// and the time of the whole validation are counted here.
#ifndef QOR_ENGINE_VALIDATE_BUDGET_H_
#define QOR_ENGINE_VALIDATE_BUDGET_H_

#include <chrono>
#include <optional>
#include <string>

#include "network/http_client.h"
#include "validation/validate.h"

namespace qor::pkix {

// QOR_VALIDATION_MAX_FETCHES (attempts, 1 to 100, default 16) and
// QOR_VALIDATION_TIMEOUT (whole seconds, 1 to 600, default 60); other
// values are ignored.
FetchLimits FetchLimitsFromEnvironment();

class FetchBudget {
 public:
  // The clock starts here.
  explicit FetchBudget(const FetchLimits& limits);

  // The settings for one more download, its timeouts cut to the time left,
  // and that attempt counted; nullopt once the attempts or the time are
  // spent.
  std::optional<HttpSettings> Take(const HttpSettings& wanted);

  // Why Take refused, for messages.
  std::string SpentReason() const;

 private:
  using Clock = std::chrono::steady_clock;

  FetchLimits limits_;
  Clock::time_point deadline_;
  int attempts_ = 0;
};

}  // namespace qor::pkix

#endif  // QOR_ENGINE_VALIDATE_BUDGET_H_
