// Checks inside fuzz targets: a broken property aborts, which libFuzzer and
// the replay driver both report as a crash with the input that caused it.
#ifndef WENDREL_FUZZ_FUZZ_CHECK_H_
#define WENDREL_FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                  \
  do {                                                                         \
    if (!(condition)) {                                                        \
      std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, \
                   #condition);                                                \
      std::abort();                                                            \
    }                                                                          \
  } while (false)

#endif  // WENDREL_FUZZ_FUZZ_CHECK_H_
