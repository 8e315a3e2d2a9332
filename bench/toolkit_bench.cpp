// The 3D toolkit's cost per call: the fractal field over the whole frame, and
// the radius-10 sphere.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/ratio_reporter.h"
#include "player/render/default_picture.h"
#include "player/toolkit/fractal_field.h"
#include "player/toolkit/rasterizer.h"

namespace {

// Phase moves by 0.01 a call, so each iteration renders a different field; reading a scene cell
// keeps the work from being discarded.
void BM_FractalField(benchmark::State& state) {
  float phase = 0;
  for (auto _ : state) {
    render_fractal_field(phase);
    phase += 0.01f;
    benchmark::DoNotOptimize(scene_buffer.values[100]);
  }
}

// Sphere 0 sits at the origin with radius 10; the depth buffer is cleared each iteration, so this
// time includes clear_frame.
void BM_DrawSphereRadius10(benchmark::State& state) {
  SphereTable[0] = {0, 0, 0, 10};
  for (auto _ : state) {
    clear_frame();  // so every cell passes the depth test
    draw_sphere(0, 1, 1, 1);
    benchmark::DoNotOptimize(scene_buffer.at(40, 25)[0]);
  }
}

// Times clear_frame alone, so that its cost can be taken out of the sphere's.
void BM_ClearFrame(benchmark::State& state) {
  for (auto _ : state) {
    clear_frame();
    benchmark::DoNotOptimize(depth_buffer.values[10]);
  }
}

BENCHMARK(BM_FractalField)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_DrawSphereRadius10)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_ClearFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  return run_benchmarks(argc, argv, [](const RatioReporter& r) {
    // Printed only when this benchmark ran.
    if (r.has("BM_FractalField")) {
      std::printf(
          "render_fractal_field: %.1f us per call (goal: well under 10000, for 100 frames a "
          "second)\n",
          r.cpu_median("BM_FractalField"));
    }
    // The sphere's own cost is the median with clearing less the median of clearing alone, so both
    // must have run.
    if (r.has("BM_DrawSphereRadius10") && r.has("BM_ClearFrame")) {
      std::printf("draw_sphere, radius 10: %.2f us per call\n",
                  r.cpu_median("BM_DrawSphereRadius10") - r.cpu_median("BM_ClearFrame"));
    }
  });
}
