// The player's picture pipeline: building the colour table against the
// straightforward build, and the CPU cost of one frame's scroll and resolve.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "bench/ratio_reporter.h"
#include "fakes/fake_audio.h"
#include "player/console/color_table.h"
#include "player/render/resolve.h"
#include "player/spectrogram.h"
#include "support/color_table_reference.h"

namespace {

void BM_ColorTableReference(benchmark::State& state) {
  auto table = std::make_unique<ColorTable>();
  for (auto _ : state) {
    build_color_table_reference(*table);
    benchmark::DoNotOptimize(table->ratio[1234]);
  }
}

void BM_BuildColorTable(benchmark::State& state) {
  for (auto _ : state) {
    build_color_table();
    benchmark::DoNotOptimize(color_table.ratio[1234]);
  }
}

// A frame in which a new column enters (the dearer case): scroll, store, show,
// then blend and shade all 4000 cells.
void BM_SpectrogramAndResolveFrame(benchmark::State& state) {
  static FakeAudio audio;
  for (int k = 0; k < kSpectrumBands; ++k) audio.spectrum[k] = (k % 37) / (37 * 30.0f);  // 30x lands in [0, 1]
  audio.install();
  build_color_table();
  float t = 0.0f;
  for (auto _ : state) {
    t += 0.02f;
    update_spectrogram(t);
    resolve_frame(style_marks);
    benchmark::DoNotOptimize(console_frame.glyphs[3999]);
  }
}

BENCHMARK(BM_ColorTableReference)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_BuildColorTable)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_SpectrogramAndResolveFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (reporter.has("BM_BuildColorTable") && reporter.has("BM_ColorTableReference")) {
    std::printf("build_color_table / straightforward build = %.2f (goal <= 0.30)\n",
                reporter.median("BM_BuildColorTable") / reporter.median("BM_ColorTableReference"));
  }
  if (reporter.has("BM_SpectrogramAndResolveFrame")) {
    std::printf("update_spectrogram + resolve_frame(0): %.2f us CPU per frame (goal <= 6)\n",
                reporter.cpu_median("BM_SpectrogramAndResolveFrame"));
  }
  benchmark::Shutdown();
  return 0;
}
