// The peak resident memory of the running process.
#ifndef WENDREL_BENCH_PEAK_MEMORY_H_
#define WENDREL_BENCH_PEAK_MEMORY_H_

#include <cstdint>
#include <optional>

namespace wendrel::bench {

// VmHWM of /proc/self/status, in KiB; nullopt when it cannot be read.
std::optional<int64_t> PeakResidentKiB();

}  // namespace wendrel::bench

#endif  // WENDREL_BENCH_PEAK_MEMORY_H_
