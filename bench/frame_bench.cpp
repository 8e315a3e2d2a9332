// The CPU cost of one frame of the player, without the terminal write and
// the pacing: reading the spectrum, scrolling, resolving and encoding.
//
// Two kinds of frame are measured. "Show" frames replay the real demo at 100
// frames a second (a column enters every other frame), with spectra computed
// from the sound synth writes. "Worst" frames add a column every frame with
// every cell lit and in range, so every cell is shaded anew.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "player/render/resolve.h"
#include "player/run_player.h"
#include "player/sound/sound_engine.h"
#include "player/sound/spectrum_analyzer.h"
#include "player/spectrogram.h"
#include "player/terminal/ansi_encoder.h"
#include "synth/synth_program.h"

namespace {

// The demo as the player hears it: synth's samples as floats.
const std::vector<float>& show_sound() {
  static const std::vector<float> sound = default_sound_samples();
  return sound;
}

// One frame at show time t: the parts selected by the flags, in a picture of
// its own (its colour table built, as at the show's start).
struct Frame {
  ShowPicture picture;
  SpectrumAnalyzer analyzer{kSpectrumGain};
  float bands[kSpectrumBands] = {};
  AnsiEncoder encoder;
  ConsoleFrame shown;
  std::vector<char> bytes = std::vector<char>(kEncodeBufferSize);
  float t = 0;

  Frame() {
    picture.buffers.clear();
    picture.colors.build();
  }

  void run(bool spectrum, bool encode, float step) {
    t += step;
    if (t >= 59.0f) t = 1.0f;  // keep replaying the demo
    if (spectrum) {
      const std::vector<float>& s = show_sound();
      const float* b =
          analyzer.analyse(s.data(), static_cast<long>(s.size()), static_cast<long>(t * 44100));
      std::copy(b, b + kSpectrumBands, bands);
    }
    picture.spectrogram.update(bands, t, picture.buffers.scene);
    resolve_frame(picture.buffers, picture.colors, picture.frame, style_marks);
    if (encode) {
      benchmark::DoNotOptimize(encoder.encode(&shown, picture.frame, EncodeArea{}, bytes.data()));
      shown = picture.frame;
    }
  }
};

void BM_ScrollResolveShow(benchmark::State& state) {
  show_sound();
  Frame frame;
  for (auto _ : state) frame.run(true, false, 0.01f);
  // The spectrum is not this benchmark's: its cost is measured alone below.
}

void BM_SpectrumAlone(benchmark::State& state) {
  const std::vector<float>& s = show_sound();
  SpectrumAnalyzer analyzer{kSpectrumGain};
  long at = 44100;
  for (auto _ : state) {
    benchmark::DoNotOptimize(analyzer.analyse(s.data(), static_cast<long>(s.size()), at));
    at = at + 441 < 59 * 44100 ? at + 441 : 44100;
  }
}

void BM_ScrollResolveWorst(benchmark::State& state) {
  Frame frame;
  for (int k = 0; k < kSpectrumBands; ++k) frame.bands[k] = (k % 37) / (37 * 30.0f);
  for (auto _ : state) frame.run(false, false, 0.02f);
}

void BM_PlayerFrameShow(benchmark::State& state) {
  show_sound();
  Frame frame;
  for (auto _ : state) frame.run(true, true, 0.01f);
}

BENCHMARK(BM_SpectrumAlone)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_ScrollResolveShow)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_ScrollResolveWorst)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_PlayerFrameShow)->Unit(benchmark::kMicrosecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  return run_benchmarks(argc, argv, [](const RatioReporter& r) {
    if (r.has("BM_ScrollResolveShow") && r.has("BM_SpectrumAlone")) {
      std::printf("update_spectrogram + resolve_frame(0), show frames: %.2f us CPU (goal <= 6)\n",
                  r.cpu_median("BM_ScrollResolveShow") - r.cpu_median("BM_SpectrumAlone"));
    }
    if (r.has("BM_ScrollResolveWorst")) {
      std::printf(
          "update_spectrogram + resolve_frame(0), a column every frame, all cells lit: %.2f us "
          "CPU\n",
          r.cpu_median("BM_ScrollResolveWorst"));
    }
    if (r.has("BM_PlayerFrameShow")) {
      std::printf(
          "one player frame (spectrum, scroll, resolve, encode), show frames: %.2f us CPU (goal <= "
          "10)\n",
          r.cpu_median("BM_PlayerFrameShow"));
    }
  });
}
