// The real sound engine end to end, on SDL's dummy driver (no sound device
// needed): a 1 kHz sine file plays, and the spectrum follows playback.
#include "player/sound/sound_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "player/sound/decoder_thread.h"
#include "player/sound/spectrum_analyzer.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace {

TEST(SoundEngine, SpectrumFollowsPlaybackAndIsSilentOtherwise) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  TempDir dir;
  // Band 23 is centred on 23 * 44100 / 1024 = 990.5 Hz; half-scale sine, 3 s.
  const double hz = 23 * 44100.0 / 1024;
  std::vector<int16_t> samples(3 * 44100);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(
        16384 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / 44100));
  }
  write_file(dir / "tone.WAV", make_wav(WavFields{}, pcm16(samples)));

  SoundEngine engine;
  engine.init();
  EXPECT_EQ(
      engine.open_stream((dir / "missing.WAV").c_str(), nullptr, SoundLength::kFirst60Seconds),
      nullptr);
  AudioStream* stream =
      engine.open_stream((dir / "tone.WAV").c_str(), nullptr, SoundLength::kFirst60Seconds);
  ASSERT_NE(stream, nullptr);
  engine.set_analysis(true);
  for (int k = 0; k < kSpectrumBands; ++k) ASSERT_EQ(engine.spectrum()[k], 0.0f) << "before play";

  engine.play(stream);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const float* bands = engine.spectrum();
  EXPECT_NEAR(bands[23], 0.5 * kSpectrumGain, 0.02);
  EXPECT_LT(bands[40], 0.01);

  engine.set_analysis(false);
  for (int k = 0; k < kSpectrumBands; ++k) ASSERT_EQ(engine.spectrum()[k], 0.0f) << "analysis off";
  engine.close_stream(stream);
  engine.close();
}

// A show ended by Escape leaves without closing the engine. Once the engine is
// gone, SDL's callback, which reads it, must not run again (under the address
// sanitizer a callback into the freed engine fails this test).
TEST(SoundEngine, OnceDestroyedWhilePlayingItsCallbackNoLongerRuns) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  TempDir dir;
  write_file(dir / "hum.WAV", make_wav(WavFields{}, pcm16(std::vector<int16_t>(44100, 1000))));
  auto engine = std::make_unique<SoundEngine>();
  engine->init();
  AudioStream* stream =
      engine->open_stream((dir / "hum.WAV").c_str(), nullptr, SoundLength::kFirst60Seconds);
  ASSERT_NE(stream, nullptr);
  engine->play(stream);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  engine.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(250));  // five callbacks' time
  finish_decoding(stream);  // the player leaves the stream to the end of the process
}

}  // namespace
