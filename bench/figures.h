// The figures a benchmark binary states: each compares what the run measured
// with the limit it names, as a ratio taken from timings of the same run, so
// that a noisy machine slows both sides alike.
#ifndef WENDREL_BENCH_FIGURES_H_
#define WENDREL_BENCH_FIGURES_H_

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace wendrel::bench {

// Wall-clock seconds per iteration of every repetition of each benchmark,
// by name. Wall time, not CPU time: a file read waits for the disk, and
// what users wait for is the whole call. On a shared machine the fastest
// repetition is the one least disturbed by the others, so figures are
// judged by the fastest one, and both sides of a ratio run interleaved.
class Timings {
 public:
  void Add(const std::string& name, double secondsPerIteration);
  // The fastest repetition; nullopt when the benchmark did not run
  // (filtered out, or stopped with an error).
  std::optional<double> Best(const std::string& name) const;

 private:
  std::map<std::string, std::vector<double>> samples_;
};

struct Outcome {
  std::string measured;  // what was measured, for people
  double ratio = 0;      // against the limit, in the figure's own sense
  bool met = false;
  bool hasTarget = true;  // false: reported for comparison only
};

struct Figure {
  std::string name;
  std::string target;  // the limit, as shown
  // Nullopt when a benchmark the figure needs did not run.
  std::function<std::optional<Outcome>(const Timings&)> evaluate;
};

// The library's rate against the raw rate of the same work: at least
// minRatio of it. bytes (0 for none) adds the byte rates to the text.
Figure RateFigure(std::string name, std::string libraryBench,
                  std::string rawBench, double minRatio, double bytes = 0);
// The same with a note after the target (why its limit is what it is).
Figure RateFigure(std::string name, std::string libraryBench,
                  std::string rawBench, double minRatio, double bytes,
                  const std::string& note);
// The time of one iteration against a limit in seconds: under it.
Figure TimeLimitFigure(std::string name, std::string bench, double limit,
                       double bytes = 0);
// A time and rate reported beside the figures with a limit.
Figure ReportFigure(std::string name, std::string bench, double bytes = 0);

// "1.23 µs", "4.5 ms": a time for people.
std::string FormatTime(double seconds);
// "812 MiB/s"
std::string FormatByteRate(double bytesPerSecond);

// The rows of the summary table, one per figure, in Markdown. A figure
// whose benchmarks did not run (failed, skipped or filtered out) is a row
// that says so and counts as missed: it never disappears.
std::vector<std::string> SummaryRows(const std::vector<Figure>& figures,
                                     const Timings& timings, bool* allMet);
// The header of that table.
std::string SummaryHeader();

}  // namespace wendrel::bench

#endif  // WENDREL_BENCH_FIGURES_H_
