// The part of a benchmark binary that differs: each binary has one area
// file, which registers its Google Benchmark functions and the figures that
// judge them; the shared main runs them and prints the summary.
#ifndef WENDREL_BENCH_BENCH_AREA_H_
#define WENDREL_BENCH_BENCH_AREA_H_

#include <functional>
#include <string>
#include <vector>

#include "figures.h"

namespace wendrel::bench {

// Defined by each binary. Registers the benchmarks and appends the figures;
// false, with the reason in *error, when setup fails (a companion missing,
// say). The area keeps what its benchmarks need alive until the process
// ends.
bool RegisterArea(std::vector<Figure>* figures, std::string* error);

// Runs fn once the benchmarks are over and the summary is out, before the
// process begins to exit, in the reverse order of the calls. What an area
// set up (a library copy above all) goes away here: at exit the Engine's own
// objects may already be gone when the library would call into it.
void AtEnd(std::function<void()> fn);

}  // namespace wendrel::bench

#endif  // WENDREL_BENCH_BENCH_AREA_H_
