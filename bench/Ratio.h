#pragma once
// Runs a benchmark program's benchmarks with repetitions and prints, after the table, each
// measured path against its baseline of the same run: the median time of each side.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace benchratio {

struct Pair {
  std::string measured;  // benchmark names with their arguments ("BM_Build/100000")
  std::string baseline;
  std::string label;
  double goal = 0;  // the ratio to stay at or under; 0 for none
};

// Absolute figures: a benchmark's median time per iteration beside a goal of its own.
struct Figure {
  std::string name;
  std::string label;
  enum Kind { PerSecond, Milliseconds } kind = Milliseconds;
  double goal = 0;  // the most milliseconds, or the fewest items per second
};

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  // Median real time (ns) and median items per second, by benchmark name.
  std::map<std::string, double> time;
  std::map<std::string, double> rate;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.error_occurred) continue;
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
      if (!median && !single) continue;
      const std::string name = r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
      time[name] = r.GetAdjustedRealTime() * Scale(r.time_unit);
      auto it = r.counters.find("items_per_second");
      if (it != r.counters.end()) rate[name] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  static double Scale(benchmark::TimeUnit u) {
    switch (u) {
      case benchmark::kSecond: return 1e9;
      case benchmark::kMillisecond: return 1e6;
      case benchmark::kMicrosecond: return 1e3;
      default: return 1;
    }
  }
};

// Initializes the library (five repetitions unless the command line says otherwise), runs the
// benchmarks and prints the ratios and figures. Returns the process's exit status.
inline int Run(int argc, char** argv, const std::vector<Pair>& pairs, const std::vector<Figure>& figures = {}) {
  std::vector<char*> args(argv, argv + argc);
  bool repetitionsGiven = false;
  for (char* a : args) repetitionsGiven = repetitionsGiven || std::string(a).rfind("--benchmark_repetitions", 0) == 0;
  static char kRepetitions[] = "--benchmark_repetitions=5";
  static char kAggregates[] = "--benchmark_report_aggregates_only=true";
  if (!repetitionsGiven) {
    args.push_back(kRepetitions);
    args.push_back(kAggregates);
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const auto& p : pairs) {
    auto m = reporter.time.find(p.measured);
    auto b = reporter.time.find(p.baseline);
    if (m == reporter.time.end() || b == reporter.time.end() || b->second <= 0) continue;
    const double ratio = m->second / b->second;
    std::printf("%s: %.2fx (%.3f ms against %.3f ms)", p.label.c_str(), ratio, m->second / 1e6, b->second / 1e6);
    if (p.goal > 0) std::printf(", goal <= %.1fx: %s", p.goal, ratio <= p.goal ? "met" : "NOT MET");
    std::printf("\n");
  }
  for (const auto& f : figures) {
    if (f.kind == Figure::PerSecond) {
      auto r = reporter.rate.find(f.name);
      if (r == reporter.rate.end()) continue;
      std::printf("%s: %.0f/s", f.label.c_str(), r->second);
      if (f.goal > 0) std::printf(", goal >= %.0f/s: %s", f.goal, r->second >= f.goal ? "met" : "NOT MET");
    } else {
      auto t = reporter.time.find(f.name);
      if (t == reporter.time.end()) continue;
      const double ms = t->second / 1e6;
      std::printf("%s: %.3f ms", f.label.c_str(), ms);
      if (f.goal > 0) std::printf(", goal <= %.1f ms: %s", f.goal, ms <= f.goal ? "met" : "NOT MET");
    }
    std::printf("\n");
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace benchratio
