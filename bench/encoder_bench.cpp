// Bytes the show sends to the terminal, and what encoding them costs: the
// whole 60 s show at 100 frames a second, made headless, through the encoder
// and through the reference it replaced, on the same frames.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <vector>

#include "bench/ratio_reporter.h"
#include "player/terminal/ansi_encoder.h"
#include "support/reference_encoder.h"
#include "support/show_frames.h"

namespace {

constexpr double kShowSeconds = 60.0;

// The frames are recorded on the first call only and kept in a function-local static, so both
// benchmarks encode the very same frames and later calls cost nothing.
const std::vector<ConsoleFrame>& frames() {
  static const std::vector<ConsoleFrame> f = record_show_frames(kShowSeconds);
  return f;
}

using Encoder = std::function<size_t(const ConsoleFrame*, const ConsoleFrame&, EncodeArea, char*)>;

// Every frame against the one before; the first is a full redraw.
size_t encode_show(const Encoder& encode, std::vector<char>& bytes) {
  // Each frame's bytes are written at the start of the same buffer, over the last frame's, so only
  // the summed byte count survives a pass.
  const std::vector<ConsoleFrame>& f = frames();
  size_t total = 0;
  for (size_t i = 0; i < f.size(); ++i)
    total += encode(i == 0 ? nullptr : &f[i - 1], f[i], EncodeArea{}, bytes.data());
  return total;
}

// Each holds the total of the last timed pass and is read by main after all repetitions have
// finished.
size_t encoder_bytes = 0, reference_bytes = 0;

void BM_EncodeShowFrame(benchmark::State& state) {
  std::vector<char> bytes(kEncodeBufferSize);
  AnsiEncoder encoder;
  const Encoder encode = [&encoder](const ConsoleFrame* previous, const ConsoleFrame& next,
                                    EncodeArea area, char* out) {
    return encoder.encode(previous, next, area, out);
  };
  for (auto _ : state) encoder_bytes = encode_show(encode, bytes);
  // One item is one frame, so the reported rate is frames encoded per second.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frames().size()));
}

void BM_ReferenceShowFrame(benchmark::State& state) {
  std::vector<char> bytes(kEncodeBufferSize);
  for (auto _ : state) reference_bytes = encode_show(reference_encode_frame, bytes);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frames().size()));
}

BENCHMARK(BM_EncodeShowFrame)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_ReferenceShowFrame)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  // Recording the show here keeps it out of the first timed iteration.
  frames();
  return run_benchmarks(argc, argv, [](const RatioReporter& r) {
    const double n = static_cast<double>(frames().size());
    // Rates are bytes over the 60 s show: for example, 6,000,000 bytes / 60 / 1000 gives 100.0
    // KB/s.
    std::printf(
        "show bytes per second: encoder %.1f KB/s, reference %.1f KB/s, ratio %.3f "
        "(goal <= 0.40)\n",
        encoder_bytes / kShowSeconds / 1000, reference_bytes / kShowSeconds / 1000,
        static_cast<double>(encoder_bytes) / static_cast<double>(reference_bytes));
    // Medians are in milliseconds because of Unit(kMillisecond); times 1000 over the frame count
    // gives microseconds per frame, e.g. 30 ms over 6000 frames is 5.00 us.
    if (r.has("BM_EncodeShowFrame") && r.has("BM_ReferenceShowFrame")) {
      std::printf(
          "encode time per frame: encoder %.2f us, reference %.2f us (a frame is 10000 us)\n",
          r.cpu_median("BM_EncodeShowFrame") * 1000 / n,
          r.cpu_median("BM_ReferenceShowFrame") * 1000 / n);
    }
  });
}
