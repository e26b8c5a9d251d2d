#include "common/diagnostic.h"

#include <string>

#include "platform/console.h"

namespace wendrel {

void WriteDiagnostic(std::string_view label, std::string_view text) {
  std::string line;
  line.reserve(label.size() + text.size() + 1);
  line.append(label).append(text).push_back('\n');
  platform::WriteStandardOutput(line);
}

void WriteFailureLine(std::string_view label, const char* answer) {
  WriteDiagnostic(label, answer != nullptr ? std::string_view(answer) : "");
}

}  // namespace wendrel
