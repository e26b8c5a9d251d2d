/*
 * Joins label, text and line feed into one string and passes it to the platform's narrow or wide
 * output in a single call.
 */
#include "common/diagnostic.h"

#include <string>

#include "platform/console.h"

namespace wendrel {

namespace {

std::string Line(std::string_view label, std::string_view text) {
  std::string line;
  line.reserve(label.size() + text.size() + 1);
  line.append(label).append(text).push_back('\n');
  return line;
}

}  // namespace

void WriteDiagnostic(std::string_view label, std::string_view text) {
  platform::WriteStandardOutput(Line(label, text));
}

void WriteWideDiagnostic(std::string_view label, std::string_view text) {
  platform::WriteWideStandardOutput(Line(label, text));
}

void WriteFailureLine(std::string_view label, const char* answer) {
  // A string_view must not be built from a null pointer, so a missing answer becomes an empty
  // text.
  WriteDiagnostic(label, answer != nullptr ? std::string_view(answer) : "");
}

}  // namespace wendrel
