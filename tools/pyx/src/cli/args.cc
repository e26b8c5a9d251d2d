#include "cli/args.h"

#include <algorithm>

#include "cli/failure.h"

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

// "-text" for "--text": a person's slip, or a habit from other tools. It is
// refused rather than taken as a word, which would quietly drop it.
[[noreturn]] void OneDashOption(std::span<const OptionDef> defs,
                                const std::string& word) {
  std::string name = word.substr(1);
  name.resize(std::min(name.find('='), name.size()));
  if (Find(defs, name) != nullptr) {
    UsageError("options start with two dashes: --" + name + ", not " + word);
  }
  UsageError("unknown option " + word);
}

}  // namespace

Args::Args(std::span<const OptionDef> defs, std::span<const std::string> argv,
           std::size_t maxWords) {
  bool optionsDone = false;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    if (!optionsDone && a == "--") {
      optionsDone = true;
      continue;
    }
    const bool option = !optionsDone && a.size() >= 2 && a[0] == '-';
    if (option && a == "-h") {
      values_.emplace("help", "");
      continue;
    }
    if (option && a[1] != '-') {
      OneDashOption(defs, a);
    }
    if (!option) {
      if (positionals_.size() >= maxWords) {
        UsageError("unexpected argument \"" + a + "\"" +
                   (maxWords == 0 ? "; this command takes options only (a "
                                    "file to read is named with --in FILE)"
                                  : ""));
      }
      positionals_.push_back(a);
      continue;
    }
    std::string name = a.substr(2);
    std::optional<std::string> inlineValue;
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
      value = argv[++i];
    } else {
      UsageError("--" + name + " needs a value (" +
                 std::string(def->valueName) + ")");
    }
    const std::string key(def->aliasOf.empty() ? def->name : def->aliasOf);
    if (!values_.emplace(key, value).second) {
      const std::string& first = spellings_[key];
      UsageError("--" + key + " given twice" +
                 (first != name ? " (as --" + first + " and --" + name + ")"
                                : std::string()));
    }
    spellings_[key] = name;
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
    if (left.size() < 26) {
      left.resize(26, ' ');
    } else {
      left += "\n" + std::string(26, ' ');
    }
    const std::string help =
        s.aliasOf.empty()
            ? std::string(s.help)
            : "the same as --" + std::string(s.aliasOf) + " (older spelling)";
    out += left + help + "\n";
  }
  return out;
}

}  // namespace pyx
