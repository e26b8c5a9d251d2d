// The policy-list splitter over any list and delimiter: refused exactly when
// the list is empty or does not fit, and once set, a policy is allowed
// exactly when it is one of the list's tokens or the list holds "ANY".
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "byte_reader.h"
#include "fuzz_check.h"
#include "fuzz_target.h"
#include "policy/allowed_policy.h"

namespace {

// The tokens of list: the runs of bytes that are none of the delimiter's.
std::set<std::string> Tokens(std::string_view list,
                             std::string_view delimiter) {
  std::set<std::string> tokens;
  std::string token;
  for (char c : list) {
    if (delimiter.find(c) != std::string_view::npos) {
      if (!token.empty()) {
        tokens.insert(token);
      }
      token.clear();
    } else {
      token.push_back(c);
    }
  }
  if (!token.empty()) {
    tokens.insert(token);
  }
  return tokens;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wendrel::fuzz::ByteReader input(data, size);
  // The export always splits at "|"; the splitter takes any delimiter.
  std::string delimiter = input.Bool() ? "|" : input.Text(3);
  std::string list = input.Rest();
  // Both come from C texts: neither can hold a NUL.
  std::erase(delimiter, '\0');
  std::erase(list, '\0');
  std::string probe = list.substr(0, list.size() / 3);

  wendrel::AllowedPolicy policy;
  policy.SetPolicies("1.2.3", "|");
  const int result = policy.SetPolicies(list, delimiter);
  if (list.empty() || list.size() >= wendrel::AllowedPolicy::kMaxListLength) {
    FUZZ_CHECK(result == -1);
    FUZZ_CHECK(!policy.IsSet());
    FUZZ_CHECK(!policy.IsAllowed("1.2.3"));
    return 0;
  }
  FUZZ_CHECK(result == 0);
  FUZZ_CHECK(policy.IsSet());

  std::set<std::string> tokens = Tokens(list, delimiter);
  // These four whole lists stand for "ANY", whatever the delimiter.
  if (list == "any" || list == "ANY" || list == "any|" || list == "ANY|") {
    tokens = {"ANY"};
  }
  const bool any = tokens.count("ANY") != 0;
  auto expected = [&](const std::string& p) {
    return !tokens.empty() && (any || tokens.count(p) != 0);
  };
  for (const std::string& token : tokens) {
    FUZZ_CHECK(policy.IsAllowed(token));
    FUZZ_CHECK(policy.IsAllowed(token + ".1") == expected(token + ".1"));
  }
  for (const std::string& p :
       {probe, std::string(), list, std::string("ANY"), std::string("any")}) {
    FUZZ_CHECK(policy.IsAllowed(p) == expected(p));
  }
  return 0;
}
