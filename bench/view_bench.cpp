// What one picture column costs the viewer, beside what the analysis that
// feeds it costs: the frequency axis (bins to rows), the level scale and the
// palette, for a 200 x 60 window in half blocks (118 rows) on a pitch scale,
// from the player's 512 bands of a 1024-point analysis.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "bench/ratio_reporter.h"
#include "player/view/column_analysis.h"
#include "player/view/column_painter.h"

namespace {

constexpr int kRows = 118;

// A chord and a little noise, as the player's analysis delivers them
// (magnitudes, 512 bands).
std::vector<float> music_bins() {
  std::vector<float> samples(1024);
  unsigned noise = 1;
  for (int n = 0; n < 1024; ++n) {
    double v = 0.0;
    for (double hz : {220.0, 277.2, 329.6, 440.0, 1760.0})
      v += 0.15 * std::sin(2.0 * std::numbers::pi * hz * n / 44100.0);
    noise = noise * 1103515245u + 12345u;
    samples[n] = static_cast<float>(v + 0.01 * ((noise >> 16) / 32768.0 - 1.0));
  }
  ColumnAnalysis analysis(1024);
  std::vector<float> bins(513);
  analysis.analyse(samples.data(), bins.data());
  bins.resize(512);
  for (float& b : bins) b = std::pow(10.0f, b / 20.0f);
  return bins;
}

void BM_Analysis(benchmark::State& state) {
  std::vector<float> samples(1024, 0.25f), bins(513);
  ColumnAnalysis analysis(1024);
  for (auto _ : state) {
    analysis.analyse(samples.data(), bins.data());
    benchmark::DoNotOptimize(bins.data());
  }
}
BENCHMARK(BM_Analysis)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ColumnMapping(benchmark::State& state) {
  const std::vector<float> bins = music_bins();
  ColumnPainter painter(FrequencyAxis({30.0, 16000.0, FrequencyScale::kLog}, kRows, 44100.0 / 1024, 512),
                        {}, Palette(PaletteName::kEmber, ColorDepth::k24Bit));
  std::vector<float> values(kRows);
  std::vector<uint32_t> colors(kRows);
  double t = 0.0;
  for (auto _ : state) {
    painter.values_from_magnitudes(bins.data(), 0.02, values.data());
    painter.colors(values.data(), t, colors.data());
    t += 0.02;
    benchmark::DoNotOptimize(colors.data());
  }
}
BENCHMARK(BM_ColumnMapping)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  return run_benchmarks(argc, argv, [](const RatioReporter& r) {
    if (!r.has("BM_ColumnMapping") || !r.has("BM_Analysis")) return;
    std::printf("a column of %d rows: %.2f us, %.2f of the 1024-point analysis it follows; "
                "at 50 columns a second %.3f%% of a core\n",
                kRows, r.median("BM_ColumnMapping") / 1e3,
                r.median("BM_ColumnMapping") / r.median("BM_Analysis"),
                r.median("BM_ColumnMapping") * 50.0 / 1e9 * 100.0);
  });
}
