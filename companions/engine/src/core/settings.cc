#include "core/settings.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "core/core.h"

namespace qor {
namespace {

// Expired certificates are refused until the library allows them.
std::atomic<bool> gAllowExpired{false};

// The destructor body runs before the members are destroyed, so the shutdown mark is set while the
// mutex still exists.
struct SharedSettings {
  SharedSettings() = default;
  ~SharedSettings() { MarkEngineShutDown(); }
  SharedSettings(const SharedSettings&) = delete;
  SharedSettings& operator=(const SharedSettings&) = delete;
  std::mutex mu;
  std::optional<CommonInfo> common;
  std::string locale;
};

// Built on first use, and C++ guarantees that concurrent first calls build it only once.
SharedSettings& Shared() {
  static SharedSettings settings;
  return settings;
}

}  // namespace

bool ExpiredCertsAllowed() { return gAllowExpired.load(); }
void SetExpiredCertsAllowed(bool allowed) { gAllowExpired.store(allowed); }

void SetCommonInfo(CommonInfo info) {
  SharedSettings& s = Shared();
  std::lock_guard lock(s.mu);
  s.common = std::move(info);
}

std::optional<CommonInfo> GetCommonInfo() {
  SharedSettings& s = Shared();
  std::lock_guard lock(s.mu);
  // The copy is made before the lock is released.
  return s.common;
}

void SetLocale(std::string locale) {
  SharedSettings& s = Shared();
  std::lock_guard lock(s.mu);
  s.locale = std::move(locale);
}

std::string GetLocale() {
  SharedSettings& s = Shared();
  std::lock_guard lock(s.mu);
  return s.locale;
}

PolicyFilter PolicyFilter::FromSettings() {
  const std::optional<CommonInfo> info = GetCommonInfo();
  if (!info) {
    return PolicyFilter{};
  }
  return Make(info->anyPolicy, info->policies);
}

PolicyFilter PolicyFilter::Make(std::string_view anyPolicy,
                                std::string_view policies) {
  PolicyFilter f;
  // Only these exact texts count: "YES" or an empty string falls through to the list.
  f.all_ = anyPolicy == "Y" || anyPolicy == "y";
  if (f.all_) {
    return f;
  }
  static constexpr std::string_view kSeparators = "|,; \t\r\n";
  std::size_t pos = 0;
  // Runs of separators yield no empty entries: "1.2.3|; 1.2.4" gives two OIDs. An empty list
  // leaves a filter that accepts nothing.
  while (pos < policies.size()) {
    const std::size_t start = policies.find_first_not_of(kSeparators, pos);
    if (start == std::string_view::npos) {
      break;
    }
    std::size_t end = policies.find_first_of(kSeparators, start);
    if (end == std::string_view::npos) {
      end = policies.size();
    }
    f.oids_.emplace_back(policies.substr(start, end - start));
    pos = end;
  }
  return f;
}

bool PolicyFilter::Accepts(const std::vector<std::string>& certPolicies) const {
  if (all_) {
    return true;
  }
  // One shared OID is enough, compared as exact text; a certificate without policies is turned
  // away.
  return std::any_of(
      certPolicies.begin(), certPolicies.end(), [this](const std::string& oid) {
        return std::find(oids_.begin(), oids_.end(), oid) != oids_.end();
      });
}

}  // namespace qor
