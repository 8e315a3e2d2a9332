// Rendering the whole score against its floor: a loop that makes as many
// sine calls as the renderer does. Prints the ratio measured in this run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "bench/ratio_reporter.h"
#include "synth/sample_buffers.h"
#include "synth/score.h"
#include "synth/stroke_renderer.h"

namespace {

// One sine call per written sample.
int64_t score_sine_count() {
  // Counts the samples the renderer writes: each stroke that sounds adds its inclusive range, so a
  // stroke planned from sample 100 to sample 199 adds 100.
  int64_t n = 0;
  for (const Stroke& s : score_strokes()) {
    const StrokePlan p = plan_stroke(s.x1, s.y1, s.x2, s.y2);
    if (p.sounds) n += p.last_sample - p.first_sample + 1;
  }
  return n;
}

// The floor is one std::sin per counted sample, with no rendering around it.
void BM_SineFloor(benchmark::State& state) {
  const int64_t n = score_sine_count();
  for (auto _ : state) {
    double acc = 0;
    // The i % 22050 keeps the argument below 1102.5 radians, and acc with DoNotOptimize keeps the
    // compiler from dropping the calls.
    for (int64_t i = 0; i < n; ++i) acc += std::sin(static_cast<double>(i % 22050) * 0.05);
    benchmark::DoNotOptimize(acc);
  }
  state.counters["sines"] = static_cast<double>(n);
}

void BM_RenderScore(benchmark::State& state) {
  std::string error;
  SampleBuffers buffers;
  // allocate reports its failure through error, which becomes the skip message.
  if (!buffers.allocate(error)) state.SkipWithError(error.c_str());
  const std::span<int16_t> raw_samples = buffers.raw_samples();
  for (auto _ : state) {
    // Zeroed before every pass, so each iteration renders the whole score from the same silent
    // buffer.
    std::fill(raw_samples.begin(), raw_samples.end(), int16_t{0});
    compose_score(score_strokes(), raw_samples);
    benchmark::DoNotOptimize(raw_samples[20000]);
  }
}

BENCHMARK(BM_SineFloor)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_RenderScore)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  // The callback runs after the benchmarks; the ratio is printed only when both ran, since a
  // filter may leave one out.
  return run_benchmarks(argc, argv, [](const RatioReporter& reporter) {
    if (reporter.has("BM_SineFloor") && reporter.has("BM_RenderScore")) {
      std::printf("render score / sine floor = %.2f (goal <= 1.30)\n",
                  reporter.median("BM_RenderScore") / reporter.median("BM_SineFloor"));
    }
  });
}
