#include "common/diagnostic.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace wendrel {

namespace {

// Written by Initialize, read by every export on any thread.
constinit std::atomic<int> gSink{
    static_cast<int>(platform::DiagnosticSink::kStandardOutput)};
constinit std::atomic<intptr_t> gDescriptor{-1};

platform::DiagnosticTarget CurrentTarget() {
  platform::DiagnosticTarget target;
  target.sink = static_cast<platform::DiagnosticSink>(
      gSink.load(std::memory_order_acquire));
  target.descriptor = gDescriptor.load(std::memory_order_acquire);
  return target;
}

// A decimal number without sign, blanks or leading "+"; nothing above the
// largest descriptor the platform can name.
bool ParseDescriptor(std::string_view digits, intptr_t* out) {
  if (digits.empty() || digits.size() > 19) {
    return false;
  }
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') {
      return false;
    }
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > static_cast<uint64_t>(platform::kLargestDescriptor)) {
    return false;
  }
  *out = static_cast<intptr_t>(value);
  return true;
}

std::string Line(std::string_view label, std::string_view text) {
  std::string line;
  line.reserve(label.size() + text.size() + 1);
  line.append(label).append(text).push_back('\n');
  return line;
}

}  // namespace

platform::DiagnosticTarget ParseDiagnosticTarget(std::string_view setting) {
  platform::DiagnosticTarget target;
  if (setting == "stderr") {
    target.sink = platform::DiagnosticSink::kStandardError;
  } else if (setting == "none") {
    target.sink = platform::DiagnosticSink::kNone;
  } else if (setting.substr(0, 3) == "fd:" &&
             ParseDescriptor(setting.substr(3), &target.descriptor)) {
    target.sink = platform::DiagnosticSink::kDescriptor;
  } else {
    target.descriptor = -1;
  }
  return target;
}

void ChooseDiagnosticTarget() {
  platform::DiagnosticTarget target;
  try {
    target = ParseDiagnosticTarget(platform::DiagnosticSetting());
  } catch (...) {
    // Out of memory reading the setting: the lines go where they always did.
  }
  gDescriptor.store(target.descriptor, std::memory_order_release);
  gSink.store(static_cast<int>(target.sink), std::memory_order_release);
}

void WriteDiagnostic(std::string_view label, std::string_view text) {
  platform::WriteDiagnosticBytes(CurrentTarget(), Line(label, text));
}

void WriteWideDiagnostic(std::string_view label, std::string_view text) {
  platform::WriteWideDiagnosticBytes(CurrentTarget(), Line(label, text));
}

void WriteFailureLine(std::string_view label, const char* answer) {
  // A string_view must not be built from a null pointer, so a missing answer becomes an empty
  // text.
  WriteDiagnostic(label, answer != nullptr ? std::string_view(answer) : "");
}

}  // namespace wendrel
