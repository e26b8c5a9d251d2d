/*
 * Calls two Engine entries by ordinal, casting each address to the signature used here, and copies
 * their answers.
 */
#include "engine_link.h"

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

}  // namespace pyx
