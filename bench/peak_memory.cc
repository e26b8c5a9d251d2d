/*
 * Finds the peak memory row in the process status text and parses its number.
 */
#include "peak_memory.h"

#include <fstream>
#include <string>

namespace wendrel::bench {

std::optional<int64_t> PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) {
      try {
        // stoll skips leading blanks and stops at the unit: "VmHWM:   5120 kB" gives 5120. A row
        // without a number throws and ends as nullopt.
        return std::stoll(line.substr(6));
      } catch (const std::exception&) {
        return std::nullopt;
      }
    }
  }
  return std::nullopt;
}

}  // namespace wendrel::bench
