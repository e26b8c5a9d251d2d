// The main of every benchmark binary: runs the area's benchmarks with
// repetitions in random interleaving (both sides of a ratio then see the same
// machine), keeps every timing, and prints the figures as a Markdown table.
// --wendrel_results=FILE also appends the table's rows to FILE.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_area.h"
#include "figures.h"

namespace {

using wendrel::bench::Timings;

// Keeps the wall time of every repetition while the console shows the
// usual table.
class KeepingReporter : public benchmark::ConsoleReporter {
 public:
  explicit KeepingReporter(Timings* timings) : timings_(timings) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred &&
          run.iterations > 0) {
        timings_->Add(
            run.run_name.str(),
            run.real_accumulated_time / static_cast<double>(run.iterations));
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  Timings* timings_;
};

constexpr char kResultsFlag[] = "--wendrel_results=";

std::vector<std::function<void()>>& EndActions() {
  static std::vector<std::function<void()>> actions;
  return actions;
}

void RunEndActions() {
  auto& actions = EndActions();
  while (!actions.empty()) {
    std::function<void()> action = std::move(actions.back());
    actions.pop_back();
    action();
  }
}

}  // namespace

namespace wendrel::bench {

void AtEnd(std::function<void()> fn) { EndActions().push_back(std::move(fn)); }

}  // namespace wendrel::bench

int main(int argc, char** argv) {
  // Defaults first, so that the command line overrides them.
  std::vector<std::string> args = {
      argv[0], "--benchmark_repetitions=3",
      "--benchmark_enable_random_interleaving=true",
      "--benchmark_min_time=0.2"};
  std::string resultsFile;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kResultsFlag, sizeof kResultsFlag - 1) == 0) {
      resultsFile = argv[i] + sizeof kResultsFlag - 1;
    } else {
      args.emplace_back(argv[i]);
    }
  }
  std::vector<char*> pointers;
  for (std::string& arg : args) {
    pointers.push_back(arg.data());
  }
  int count = static_cast<int>(pointers.size());
  pointers.push_back(nullptr);
  benchmark::Initialize(&count, pointers.data());
  if (benchmark::ReportUnrecognizedArguments(count, pointers.data())) {
    return 2;
  }

  std::vector<wendrel::bench::Figure> figures;
  std::string error;
  if (!wendrel::bench::RegisterArea(&figures, &error)) {
    std::fprintf(stderr, "%s: setup failed: %s\n", argv[0], error.c_str());
    RunEndActions();
    return 1;
  }
  Timings timings;
  KeepingReporter reporter(&timings);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  bool allMet = true;
  // The figures may read what the area set up: they are judged first.
  std::vector<std::string> rows =
      wendrel::bench::SummaryRows(figures, timings, &allMet);
  std::printf("\n%s\n", wendrel::bench::SummaryHeader().c_str());
  for (const std::string& row : rows) {
    std::printf("%s\n", row.c_str());
  }
  std::fflush(stdout);
  if (!resultsFile.empty()) {
    std::ofstream out(resultsFile, std::ios::app);
    for (const std::string& row : rows) {
      out << row << '\n';
    }
    if (!out) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0],
                   resultsFile.c_str());
      return 1;
    }
  }
  RunEndActions();
  // A missed target is a finding, not a failure of the run: the table says
  // so, and scripts/bench.sh writes it down.
  return 0;
}
