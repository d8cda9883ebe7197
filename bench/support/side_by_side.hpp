// A Google Benchmark main whose runs end with a table of vorn's figures beside
// those of a peer measured in the same run: the benchmarks run first, their
// real times (in ms per iteration) are kept by name, then `compare` prints.
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "support/peer_ratio.hpp"

namespace vorn_bench {

using Figures = std::map<std::string, double>;  // benchmark name -> ms per iteration

class KeepingReporter : public benchmark::ConsoleReporter {
 public:
  explicit KeepingReporter(Figures& out) : out_(out) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      out_[r.benchmark_name()] = r.GetAdjustedRealTime() * ms_per(r.time_unit);
    }
  }

 private:
  static double ms_per(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kNanosecond: return 1e-6;
      case benchmark::kMicrosecond: return 1e-3;
      case benchmark::kMillisecond: return 1.0;
      case benchmark::kSecond: return 1e3;
    }
    return 1.0;
  }
  Figures& out_;
};

inline int run_side_by_side(int argc, char** argv, const std::function<void(const Figures&)>& compare) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Figures figures;
  KeepingReporter reporter(figures);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  compare(figures);
  return 0;
}

// One row of the closing table: what, vorn's figure, the peer's, and the goal.
inline void print_comparison(const std::string& what, double vorn_ms, double peer_ms, const std::string& peer,
                             const std::string& goal) {
  std::printf("%s\n", comparison_row({what, vorn_ms, peer, peer_ms, goal}).c_str());
}

}  // namespace vorn_bench
