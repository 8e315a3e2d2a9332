// Building the colour table, against the straightforward build.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "bench/ratio_reporter.h"
#include "player/console/color_table.h"
#include "player/render/default_picture.h"
#include "support/color_table_reference.h"

namespace {

void BM_ColorTableReference(benchmark::State& state) {
  // The table is allocated once, outside the timed loop, so only the build is measured.
  auto table = std::make_unique<ColorTable>();
  for (auto _ : state) {
    build_color_table_reference(*table);
    // Reading one entry after each build keeps its result observed, so the build cannot be
    // optimised away.
    benchmark::DoNotOptimize(table->ratio[1234]);
  }
}

void BM_BuildColorTable(benchmark::State& state) {
  for (auto _ : state) {
    // This build fills the global color_table in place, read below.
    build_color_table();
    benchmark::DoNotOptimize(color_table.ratio[1234]);
  }
}

BENCHMARK(BM_ColorTableReference)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_BuildColorTable)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  return run_benchmarks(argc, argv, [](const RatioReporter& reporter) {
    // Both medians must exist, as a benchmark filter may skip one; the ratio uses real time, e.g.
    // 3 ms / 12 ms = 0.25.
    if (reporter.has("BM_BuildColorTable") && reporter.has("BM_ColorTableReference")) {
      std::printf(
          "build_color_table / straightforward build = %.2f (goal <= 0.30)\n",
          reporter.median("BM_BuildColorTable") / reporter.median("BM_ColorTableReference"));
    }
  });
}
