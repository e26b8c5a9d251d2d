// Process-wide settings the library hands to the Engine: whether expired
// certificates may be loaded (ordinal 204), the common information of
// ordinal 2 that filters the certificate list, and the locale of ordinal 3.
#ifndef QOR_ENGINE_SETTINGS_H_
#define QOR_ENGINE_SETTINGS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

struct CommonInfo {
  std::string caIP;
  std::string caCmpPort;
  std::string anyPolicy;
  std::string policies;
};

bool ExpiredCertsAllowed();
void SetExpiredCertsAllowed(bool allowed);

void SetCommonInfo(CommonInfo info);
// Empty until ordinal 2 has been called.
std::optional<CommonInfo> GetCommonInfo();

void SetLocale(std::string locale);
std::string GetLocale();

// Which policies a certificate listing shows.
class PolicyFilter {
 public:
  // Shows everything when ordinal 2 was never called or when its anyPolicy
  // is "Y" or "y"; otherwise only the policy OIDs listed in `policies`,
  // separated by "|", ",", ";" or blanks.
  static PolicyFilter FromSettings();
  static PolicyFilter Make(std::string_view anyPolicy,
                           std::string_view policies);

  bool Accepts(const std::vector<std::string>& certPolicies) const;

 private:
  bool all_ = true;
  std::vector<std::string> oids_;
};

}  // namespace qor

#endif  // QOR_ENGINE_SETTINGS_H_
