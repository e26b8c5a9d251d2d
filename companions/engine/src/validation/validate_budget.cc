/*
 * Turns the environment's limits into a FetchLimits and keeps one validation's account against it.
 * A granted Take raises the attempt counter and returns settings that fit before the deadline
 * fixed at construction; a refusal changes nothing. SpentReason stores no cause but derives it
 * from the counter, so ask it right after a refusal.
 */
#include "validation/validate_budget.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace qor::pkix {
namespace {

constexpr long kMaxFetchesLimit = 100;
constexpr long kMaxTimeoutSeconds = 600;

// A decimal number from `low` to `high`, written with digits only, or
// `fallback`.
long NumberFromEnvironment(const char* name, long low, long high,
                           long fallback) {
  const char* text = std::getenv(name);
  // strtol would skip leading blanks and accept a sign, so the first character must be a digit; "
  // 5", "+5" and an empty value give the fallback.
  if (text == nullptr || *text < '0' || *text > '9') {
    return fallback;
  }
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  // errno catches overflow, and *end catches trailing text such as "60s".
  if (errno != 0 || *end != '\0' || value < low || value > high) {
    return fallback;
  }
  return value;
}

}  // namespace

FetchLimits FetchLimitsFromEnvironment() {
  FetchLimits limits;
  limits.maxFetches = static_cast<int>(
      NumberFromEnvironment("QOR_VALIDATION_MAX_FETCHES", 1, kMaxFetchesLimit,
                            limits.maxFetches));
  limits.totalMs = NumberFromEnvironment("QOR_VALIDATION_TIMEOUT", 1,
                                         kMaxTimeoutSeconds,
                                         limits.totalMs / 1000) *
                   1000;
  return limits;
}

FetchBudget::FetchBudget(const FetchLimits& limits)
    : limits_(limits),
      deadline_(Clock::now() + std::chrono::milliseconds(limits.totalMs)) {}

std::optional<HttpSettings> FetchBudget::Take(const HttpSettings& wanted) {
  if (attempts_ >= limits_.maxFetches) {
    return std::nullopt;
  }
  const long left = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ -
                                                            Clock::now())
          .count());
  // libcurl reads a timeout of 0 as none at all.
  if (left < 1) {
    return std::nullopt;
  }
  ++attempts_;
  HttpSettings cut = wanted;
  // With 4000 ms left, a wanted total of 30000 and connect of 10000 both become 4000. The check
  // above keeps left at 1 or more, as std::clamp needs its low bound not above its high one.
  cut.totalTimeoutMs = std::clamp(wanted.totalTimeoutMs, 1L, left);
  cut.connectTimeoutMs =
      std::clamp(wanted.connectTimeoutMs, 1L, cut.totalTimeoutMs);
  return cut;
}

std::string FetchBudget::SpentReason() const {
  if (attempts_ >= limits_.maxFetches) {
    return "the validation's limit of " + std::to_string(limits_.maxFetches) +
           " downloads is reached";
  }
  return "the validation's time limit of " +
         std::to_string(limits_.totalMs / 1000) + " s is reached";
}

}  // namespace qor::pkix
