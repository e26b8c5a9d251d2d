/*
 * Sorts the words after a subcommand into options and positionals, guided by a table of OptionDef.
 * The constructor does all the parsing and throws a usage Failure at the first bad word, so an
 * Args object that exists is fully parsed. Has, Get and Require then only look up the stored
 * strings, and OptionHelp prints the same kind of table as help.
 */
#include "args.h"

#include "failure.h"

namespace pyx {
namespace {

// The first entry with the name wins. The pointer leads into the caller's table.
const OptionDef* Find(std::span<const OptionDef> defs, std::string_view name) {
  for (const OptionDef& s : defs) {
    if (s.name == name) {
      return &s;
    }
  }
  return nullptr;
}

}  // namespace

Args::Args(std::span<const OptionDef> defs, std::span<const std::string> argv) {
  bool optionsDone = false;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    // Words such as "-" or "-x" do not start with "--" and so count as positionals.
    if (optionsDone || a.size() < 3 || a.compare(0, 2, "--") != 0) {
      if (a == "--") {
        optionsDone = true;
        continue;
      }
      positionals_.push_back(a);
      continue;
    }
    std::string name = a.substr(2);
    std::optional<std::string> inlineValue;
    // Only the first "=" splits: "--text=a=b" gives "text" and "a=b". The value is copied out
    // before the name is cut.
    if (const std::size_t eq = name.find('='); eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name.resize(eq);
    }
    const OptionDef* def = Find(defs, name);
    if (def == nullptr) {
      UsageError("unknown option --" + name);
    }
    std::string value;
    if (def->valueName.empty()) {
      if (inlineValue) {
        UsageError("--" + name + " takes no value");
      }
    } else if (inlineValue) {
      value = *inlineValue;
    } else if (i + 1 < argv.size()) {
      // The next word is taken as it is, even if it starts with "--".
      value = argv[++i];
    } else {
      UsageError("--" + name + " needs a value (" +
                 std::string(def->valueName) + ")");
    }
    // Flags are stored with an empty value, which is how Has finds them; giving a flag twice fails
    // too.
    if (!values_.emplace(name, value).second) {
      UsageError("--" + name + " given twice");
    }
  }
}

bool Args::Has(std::string_view name) const {
  return values_.find(name) != values_.end();
}

std::optional<std::string> Args::Get(std::string_view name) const {
  const auto it = values_.find(name);
  if (it == values_.end()) {
    return std::nullopt;
  }
  return it->second;
}

std::string Args::Require(std::string_view name) const {
  std::optional<std::string> v = Get(name);
  if (!v) {
    UsageError("--" + std::string(name) + " is required");
  }
  return *v;
}

std::string OptionHelp(std::span<const OptionDef> defs) {
  std::string out;
  for (const OptionDef& s : defs) {
    std::string left = "  --" + std::string(s.name);
    if (!s.valueName.empty()) {
      left += " " + std::string(s.valueName);
    }
    // Help starts at column 26. "  --json" has 8 characters and is padded; a left part of 26 or
    // more moves the help to the next line.
    if (left.size() < 26) {
      left.resize(26, ' ');
    } else {
      left += "\n" + std::string(26, ' ');
    }
    out += left + std::string(s.help) + "\n";
  }
  return out;
}

}  // namespace pyx
