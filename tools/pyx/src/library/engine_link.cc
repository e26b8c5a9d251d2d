#include "library/engine_link.h"

namespace pyx {
namespace {

// Null becomes nothing, while an empty text stays an answer that is present but empty.
std::optional<std::string> Answer(const char* text) {
  if (text == nullptr) {
    return std::nullopt;
  }
  return std::string(text);
}

}  // namespace

std::optional<std::string> EngineCertificateList() {
  using List = const char* (*)(const char*, const char*);
  auto list = reinterpret_cast<List>(EngineEntry(8));
  if (list == nullptr) {
    return std::nullopt;
  }
  return Answer(list("", ""));
}

std::optional<std::string> EngineLastFailure() {
  using Last = const char* (*)();
  auto last = reinterpret_cast<Last>(EngineEntry(67));
  if (last == nullptr) {
    return std::nullopt;
  }
  return Answer(last());
}

std::optional<std::string> EngineValidateCertificate(
    const std::string& certText) {
  using Validate = const char* (*)(const char*);
  auto validate = reinterpret_cast<Validate>(EngineEntry(83));
  if (validate == nullptr) {
    return std::nullopt;
  }
  return Answer(validate(certText.c_str())).value_or(std::string());
}

}  // namespace pyx
