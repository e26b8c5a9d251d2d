// Command-line options of one subcommand: "--name value", "--name=value",
// flags, and positional words; "--" ends the options.
#ifndef PYX_ARGS_H_
#define PYX_ARGS_H_

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pyx {

struct OptionDef {
  std::string_view name;       // without the leading "--"
  std::string_view valueName;  // empty for a flag
  std::string_view help;
  // Set for an older spelling: the option it stands for. Its value is kept
  // under that name, and the help lists it as that option's alias.
  std::string_view aliasOf = {};
};

class Args {
 public:
  // Throws a usage Failure for an unknown option, a missing value, a
  // single-valued option given twice (under any of its spellings), an
  // option written with one dash ("-text"), or more positional words than
  // `maxWords`. "-h" is "--help".
  Args(std::span<const OptionDef> defs, std::span<const std::string> argv,
       std::size_t maxWords = 0);

  bool Has(std::string_view name) const;
  std::optional<std::string> Get(std::string_view name) const;
  // The value, or a usage Failure naming the option.
  std::string Require(std::string_view name) const;
  const std::vector<std::string>& positionals() const { return positionals_; }

 private:
  std::map<std::string, std::string, std::less<>> values_;
  std::vector<std::string> positionals_;
  std::map<std::string, std::string, std::less<>> spellings_;  // as given
};

// The option table as help text, one option a line.
std::string OptionHelp(std::span<const OptionDef> defs);

}  // namespace pyx

#endif  // PYX_ARGS_H_
