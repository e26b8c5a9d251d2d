/*
 * Turns benchmark timings into judged table rows. The figure builders only store a target text and
 * a closure; nothing is measured or compared until SummaryRows calls each closure with the
 * collected timings. The closures hold copies of their benchmark names and limits, so they stay
 * valid after the builder returns. The names must match those under which the timings were added,
 * or the figure counts as not run.
 */
#include "figures.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace wendrel::bench {

void Timings::Add(const std::string& name, double secondsPerIteration) {
  samples_[name].push_back(secondsPerIteration);
}

std::optional<double> Timings::Best(const std::string& name) const {
  // Uses find because operator[] would insert an entry and cannot be called on a const map. The
  // empty check guards the dereference of min_element below.
  auto it = samples_.find(name);
  if (it == samples_.end() || it->second.empty()) {
    return std::nullopt;
  }
  return *std::min_element(it->second.begin(), it->second.end());
}

namespace {

// value with that many significant digits, a blank and the unit.
std::string Format(int digits, double value, const char* unit) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g %s", digits, value, unit);
  return text;
}

std::string Ratio(double ratio) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", ratio);
  return text;
}

// "107 k", "3.2 M": a count for people.
std::string FormatCount(double count) {
  if (count >= 1e6) {
    return Format(3, count / 1e6, "M");
  }
  if (count >= 1e3) {
    return Format(3, count / 1e3, "k");
  }
  return Format(3, count, "");
}

// FormatCount ends in its unit or in a blank, so "calls/s" can follow directly: 0.004 s gives "4
// ms per call, 250 calls/s". With bytes at 0 the byte rate is left out.
std::string TimeAndRate(double seconds, double bytes) {
  std::string text = FormatTime(seconds) + " per call, " +
                     FormatCount(1 / seconds) + "calls/s";
  if (bytes > 0) {
    text += ", " + FormatByteRate(bytes / seconds);
  }
  return text;
}

}  // namespace

// The bounds are exclusive, so exactly 1e-3 s prints as "1 ms" and 0.25 s as "250 ms".
std::string FormatTime(double seconds) {
  if (seconds < 1e-6) {
    return Format(3, seconds * 1e9, "ns");
  }
  if (seconds < 1e-3) {
    return Format(3, seconds * 1e6, "µs");
  }
  if (seconds < 1) {
    return Format(3, seconds * 1e3, "ms");
  }
  return Format(3, seconds, "s");
}

// Units are binary: 16 MiB in 0.01 s is 1600 MiB/s, which passes 1024 and prints as "1.56 GiB/s".
std::string FormatByteRate(double bytesPerSecond) {
  const double mib = bytesPerSecond / (1024.0 * 1024.0);
  return mib >= 1024 ? Format(3, mib / 1024, "GiB/s") : Format(3, mib, "MiB/s");
}

Figure RateFigure(std::string name, std::string libraryBench,
                  std::string rawBench, double minRatio, double bytes) {
  std::string target = "≥ " + Ratio(minRatio) + " × raw rate";
  return {std::move(name), std::move(target),
          [=](const Timings& timings) -> std::optional<Outcome> {
            std::optional<double> library = timings.Best(libraryBench);
            std::optional<double> raw = timings.Best(rawBench);
            // Both sides are needed; a run filtered down to one of them yields no ratio.
            if (!library || !raw) {
              return std::nullopt;
            }
            Outcome outcome;
            // Rate is the inverse of time, so the raw time goes on top. With raw 0.095 s and
            // library 0.1 s the ratio is 0.95, which meets a minRatio of 0.9; higher is better.
            outcome.ratio = *raw / *library;
            outcome.met = outcome.ratio >= minRatio;
            outcome.measured = "library " + TimeAndRate(*library, bytes) +
                               "; raw " + TimeAndRate(*raw, bytes);
            return outcome;
          }};
}

// The note changes the displayed target alone; measuring and judging stay with the overload above.
Figure RateFigure(std::string name, std::string libraryBench,
                  std::string rawBench, double minRatio, double bytes,
                  const std::string& note) {
  Figure figure = RateFigure(std::move(name), std::move(libraryBench),
                             std::move(rawBench), minRatio, bytes);
  figure.target += " (" + note + ")";
  return figure;
}

Figure TimeLimitFigure(std::string name, std::string bench, double limit,
                       double bytes) {
  std::string target = "< " + FormatTime(limit) + " per call";
  return {std::move(name), std::move(target),
          [=](const Timings& timings) -> std::optional<Outcome> {
            std::optional<double> time = timings.Best(bench);
            if (!time) {
              return std::nullopt;
            }
            Outcome outcome;
            // Here a lower ratio is better, unlike in RateFigure: 0.3 s against a limit of 0.5 s
            // gives 0.6. A time equal to the limit misses it.
            outcome.ratio = *time / limit;
            outcome.met = *time < limit;
            outcome.measured = TimeAndRate(*time, bytes);
            return outcome;
          }};
}

Figure ReportFigure(std::string name, std::string bench, double bytes) {
  return {std::move(name), "(reported)",
          [=](const Timings& timings) -> std::optional<Outcome> {
            std::optional<double> time = timings.Best(bench);
            if (!time) {
              return std::nullopt;
            }
            Outcome outcome;
            // Without this the default met = false would make SummaryRows show a miss and clear
            // allMet.
            outcome.hasTarget = false;
            outcome.measured = TimeAndRate(*time, bytes);
            return outcome;
          }};
}

// The five columns must match the cells built in SummaryRows. There is no final newline; the
// caller adds it when printing.
std::string SummaryHeader() {
  return "| Figure | Measured | Target | Ratio | Met |\n"
         "|---|---|---|---|---|";
}

std::vector<std::string> SummaryRows(const std::vector<Figure>& figures,
                                     const Timings& timings, bool* allMet) {
  std::vector<std::string> rows;
  *allMet = true;
  for (const Figure& figure : figures) {
    std::optional<Outcome> outcome = figure.evaluate(timings);
    if (!outcome) {
      rows.push_back("| " + figure.name +
                     " | did not run (failed or skipped: see the log) | " +
                     figure.target + " | — | **no** |");
      *allMet = false;
      continue;
    }
    std::string met = "—";
    std::string ratio = "—";
    // A figure without a target keeps the dashes and leaves allMet as it was.
    if (outcome->hasTarget) {
      met = outcome->met ? "yes" : "**no**";
      ratio = Ratio(outcome->ratio);
      *allMet = *allMet && outcome->met;
    }
    rows.push_back("| " + figure.name + " | " + outcome->measured + " | " +
                   figure.target + " | " + ratio + " | " + met + " |");
  }
  return rows;
}

}  // namespace wendrel::bench
