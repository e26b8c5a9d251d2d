#include "tsa/tsa_config.h"

#include <optional>

#include "common/error_codes.h"

namespace wendrel {
namespace {

// A number as the C library's text-to-integer conversion reads it: leading
// white space, an optional sign, digits, then anything. Empty when there
// are no digits, the number is negative or it does not fit in 32 bits.
std::optional<int32_t> ReadNumber(std::string_view text) {
  size_t i = text.find_first_not_of(" \t\n\v\f\r");
  if (i == std::string_view::npos) {
    return std::nullopt;
  }
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  int64_t value = 0;
  size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    value = value * 10 + (text[i] - '0');
    if (value > INT32_MAX) {
      return std::nullopt;
    }
  }
  if (digits == 0 || (negative && value != 0)) {
    return std::nullopt;
  }
  return static_cast<int32_t>(value);
}

// Fills one server entry from its section: false for an empty known value.
bool ReadServer(const IniEntries& entries, TSAServer* server) {
  for (const auto& [key, value] : entries) {
    std::string* text = nullptr;
    if (key == kNameKey) {
      text = &server->Name;
    } else if (key == kIDKey) {
      text = &server->ID;
    } else if (key == kPasswdKey) {
      text = &server->Passwd;
    } else if (key == kUrlKey) {
      text = &server->Url;
    } else if (key == kHashAlgoKey) {
      text = &server->HashAlgo;
    } else if (key == kPortKey) {
      std::optional<int32_t> port = ReadNumber(value);
      if (!port.has_value()) {
        return false;
      }
      server->Port = *port;
      continue;
    } else {
      continue;
    }
    if (value.empty()) {
      return false;
    }
    *text = value;
  }
  return true;
}

// The list holds the servers' account passwords: owner-only saves.
constexpr ConfigFileTraits kTSAFile = {
    kTSABaseName,    kTSADefaultPaths, ConfigIni::SaveMode::kOwnerOnly,
    kUnknownFailure, kTSASaveFailed,   kTSALoadFailed,
    kTSAParseFailed,
};

}  // namespace

TSAConfig::TSAConfig() : ConfigHolder(kTSAFile) {}

TSAConfig::~TSAConfig() = default;

int TSAConfig::Validate(const IniSections& sections) {
  if (sections.empty()) {
    return -1;
  }
  for (const auto& [name, entries] : sections) {
    if (HasRepeatedKey(entries)) {
      return -1;
    }
  }
  return 0;
}

int TSAConfig::Parse(const IniSections& sections) {
  auto info = sections.find(std::string(kServerInfoSection));
  if (info == sections.end()) {
    return -1;
  }
  std::optional<int32_t> count;
  std::optional<int32_t> defaultNumber;
  for (const auto& [key, value] : info->second) {
    if (key == kCountKey || key == kDefaultKey) {
      std::optional<int32_t> number = ReadNumber(value);
      if (!number.has_value()) {
        return -1;
      }
      (key == kCountKey ? count : defaultNumber) = number;
    }
  }
  if (!count.has_value() || *count == 0 || !defaultNumber.has_value() ||
      *defaultNumber == 0) {
    return -1;
  }
  // Every server needs a section of its own: a Count beyond the number of
  // sections must fail, and fails here before a list of that size is made.
  if (static_cast<size_t>(*count) > sections.size()) {
    return -1;
  }
  std::vector<TSAServer> list(static_cast<size_t>(*count));
  for (int32_t i = 1; i <= *count; ++i) {
    std::string name(kServerSectionPrefix);
    name.append(std::to_string(i));
    auto section = sections.find(name);
    if (section == sections.end() ||
        !ReadServer(section->second, &list[static_cast<size_t>(i - 1)])) {
      return -1;
    }
  }
  servers = std::move(list);
  defaultIndex = *defaultNumber - 1;
  return 0;
}

void TSAConfig::Clear() {
  ConfigHolder::Clear();
  servers.clear();
}

const TSAServer& TSAConfig::DefaultServer() const {
  static const TSAServer kNoServer;
  if (defaultIndex < 0 || static_cast<size_t>(defaultIndex) >= servers.size()) {
    return kNoServer;
  }
  return servers[static_cast<size_t>(defaultIndex)];
}

}  // namespace wendrel
