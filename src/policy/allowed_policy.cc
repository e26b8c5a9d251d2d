/*
 * Splits a policy list into exact strings and answers membership. Each SetPolicies call drops the
 * former list first, even when it then refuses the new one; with no entries, IsAllowed refuses
 * everything.
 */
#include "policy/allowed_policy.h"

namespace wendrel {

AllowedPolicy::~AllowedPolicy() { Clear(); }

int AllowedPolicy::SetPolicies(std::string_view list,
                               std::string_view delimiter) {
  Clear();
  if (list.empty() || list.size() >= kMaxListLength) {
    return -1;
  }
  // Other spellings, such as "Any", become ordinary tokens. "ANY" inside a longer list still
  // allows everything, through the lookup in IsAllowed.
  if (list == "any" || list == "ANY" || list == "any|" || list == "ANY|") {
    policies.emplace(kAny, kAny);
    isSet = true;
    return 0;
  }
  // Tokens are maximal runs of non-delimiter bytes: leading, trailing and
  // repeated delimiters give no empty tokens. Nothing is trimmed or folded.
  size_t position = 0;
  while (position < list.size()) {
    size_t begin = list.find_first_not_of(delimiter, position);
    if (begin == std::string_view::npos) {
      break;
    }
    size_t end = list.find_first_of(delimiter, begin);
    if (end == std::string_view::npos) {
      end = list.size();
    }
    std::string token(list.substr(begin, end - begin));
    policies.emplace(token, token);
    position = end;
  }
  // A list of delimiters only, such as "||" split at "|", also arrives here: set, but with no
  // entries.
  isSet = true;
  return 0;
}

bool AllowedPolicy::IsAllowed(const std::string& policy) const {
  if (policies.empty()) {
    return false;
  }
  if (policies.count(std::string(kAny)) != 0) {
    return true;
  }
  return policies.count(policy) != 0;
}

void AllowedPolicy::Clear() {
  isSet = false;
  policies.clear();
}

}  // namespace wendrel
