// Runs the registered benchmarks and keeps the median times of each, so a
// benchmark program can print ratios measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        medians_[r.run_name.function_name] = r.GetAdjustedRealTime();
        cpu_medians_[r.run_name.function_name] = r.GetAdjustedCPUTime();
      }
    }
  }
  bool has(const std::string& name) const { return medians_.count(name) > 0; }
  double median(const std::string& name) const { return medians_.at(name); }
  double cpu_median(const std::string& name) const { return cpu_medians_.at(name); }

 private:
  std::map<std::string, double> medians_, cpu_medians_;
};

// The main of a benchmark program: runs every benchmark, then report(reporter)
// prints the figures derived from their medians.
template <typename Report>
int run_benchmarks(int argc, char** argv, Report report) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  report(reporter);
  benchmark::Shutdown();
  return 0;
}
