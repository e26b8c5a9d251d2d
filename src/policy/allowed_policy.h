// The in-memory list of accepted certificate policy identifiers.
#ifndef WENDREL_POLICY_ALLOWED_POLICY_H_
#define WENDREL_POLICY_ALLOWED_POLICY_H_

#include <map>
#include <string>
#include <string_view>

namespace wendrel {

class AllowedPolicy {
 public:
  // The entry that allows every policy.
  static constexpr std::string_view kAny = "ANY";
  // Lists this long or longer are refused (the list is cleared).
  static constexpr size_t kMaxListLength = 5000;

  AllowedPolicy() = default;
  virtual ~AllowedPolicy();

  // Replaces the list by the tokens of list split at delimiter characters:
  // 0, or -1 for an empty or over-long list (left cleared and not set).
  int SetPolicies(std::string_view list, std::string_view delimiter);
  bool IsAllowed(const std::string& policy) const;
  void Clear();
  bool IsSet() const { return isSet; }

 private:
  std::map<std::string, std::string> policies;
  bool isSet = false;
};

}  // namespace wendrel

#endif  // WENDREL_POLICY_ALLOWED_POLICY_H_
