// The most one write() hands the kernel, for every writer of large data to
// a file. Larger writes let the page cache take its pages in large blocks,
// which some kernels prepare far more slowly than small ones (measured on
// Linux 7.3 in a virtual machine: 1 GiB in 4 MiB writes took 0.5 to 3 s of
// system time, in 1 MiB writes 0.3 s); at 1 MiB the call's own cost is
// nothing beside the copy.
#ifndef WENDREL_BASE_WRITE_SIZE_H_
#define WENDREL_BASE_WRITE_SIZE_H_

#include <cstddef>

namespace wendrel::base {

inline constexpr std::size_t kMaxWriteSize = std::size_t{1} << 20;

}  // namespace wendrel::base

#endif  // WENDREL_BASE_WRITE_SIZE_H_
